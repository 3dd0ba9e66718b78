// One palette-drag event as the main window handles it: the pointer position mapped onto
// the palette, the colour math, the two painters (cursor and marker), the LED record in
// the image and one SetLED to the in-process hub. Goal: under 200 us per event.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>
#include <memory>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hid_transport.h"
#include "gui/led/led_handlers.h"
#include "gui/led/led_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"

namespace {

// A button panel on a shown window, button 0 selected and lit, its cursor held.
struct DragScene {
    HubModel model;
    std::shared_ptr<InProcessHub> hub = std::make_shared<InProcessHub>(model);
    QWidget window;
    Ckeil_panel buttons;
    Csetting_panel page;

    DragScene() {
        setProgramDir(VORN_BIN_DIR);
        setHidTransport(hub);
        vorn.reset();
        resetFlash();
        vorn.GetVornHandle();
        vorn.opened = 1;

        window.resize(1200, 900);
        auto* base = new MyLabel(&window);
        base->setGeometry(0, 0, 1200, 700);
        buttons.parent = base;
        buttons.Set();
        auto* marker = new MyLabel(base);
        marker->setGeometry(142, 42, 36, 36);
        page.l[14] = marker;
        page.led_editor.assume(14, 0, 0, 100);
        window.show();
        Ckeil_panel::led_panel.mouse_down = true;
        Ckeil_panel::led_panel.mouse_location_to_controller = {10, 10};
    }
    ~DragScene() {
        vorn.reset();
        setHidTransport(nullptr);
        setProgramDir({});
    }

    MyLabel* palette() { return Ckeil_panel::led_panel.l[Cled_panel::Palette]; }
};

// Walks the pointer around inside and outside the disc, so both the plain and the rim
// cases of the colour math are in the mix.
QPointF pointerAt(int step) {
    const int t = step % 400;
    return {static_cast<double>(t < 200 ? t - 10 : 390 - t), 60.0 + (t % 50)};
}

void runDrag(benchmark::State& state, bool repaint) {
    DragScene scene;
    MyLabel* palette = scene.palette();
    int step = 0;
    std::size_t reports = 0;
    for (auto _ : state) {
        const QPointF at = pointerAt(step++);
        QMouseEvent move(QEvent::MouseMove, at, palette->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        led::cursorMove(scene.page.led_editor, palette, &move);
        if (repaint) QCoreApplication::processEvents();
        if ((step & 4095) == 0) {
            reports += scene.model.received().size();
            scene.model.clearReceived();
        }
    }
    reports += scene.model.received().size();
    if (reports != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("not one SetLED per event");
}

// The handler alone; the labels repaint later, in the event loop.
void BM_PaletteDragEvent(benchmark::State& state) { runDrag(state, false); }
BENCHMARK(BM_PaletteDragEvent)->Unit(benchmark::kMicrosecond);

// The handler and the repaint of the moved cursor and the marker that follows it.
void BM_PaletteDragEventRepainted(benchmark::State& state) { runDrag(state, true); }
BENCHMARK(BM_PaletteDragEventRepainted)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
