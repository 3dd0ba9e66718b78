// The window during a read that never gets its answer: the assembled main window against
// the simulator over the virtual hub link (an input report every 5 ms, the hub's usual
// rate), reconnected so that the monitor's full read waits 1000 reports for a response that
// never comes, while a palette drag posts a pointer move every 4 ms. Figure: the longest
// gap between two handled moves, beside the same drag on an idle connection (what the
// machine gives anyway). Goal: at most one frame (16 ms).

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/hid_transport.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/widgets/my_label.h"
#include "hub_model.h"
#include "socket_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReportMs = 5;
constexpr int kMoveEveryMs = 4;
constexpr int kDragMs = 3000;

// Times every pointer move the palette handles.
class MoveClock : public QObject {
  public:
    QElapsedTimer timer;
    qint64 last = -1;
    std::vector<qint64> gaps;
    int handled = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            const qint64 now = timer.nsecsElapsed();
            if (last >= 0) gaps.push_back(now - last);
            last = now;
            ++handled;
        }
        return false;
    }
};

struct DragResult {
    int handled = 0;
    double longestMs = 0;
    double p99Ms = 0;
};

// Presses on the palette, posts a move every kMoveEveryMs for kDragMs, releases.
DragResult drag() {
    MyLabel* palette = Ckeil_panel::led_panel.l[Cled_panel::Palette];
    MoveClock clock;
    palette->installEventFilter(&clock);
    QTest::mousePress(palette, Qt::LeftButton, {}, QPoint(86, 86));
    clock.timer.start();
    int step = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++step;
        const QPointF at(40 + (step * 7) % 200, 60 + (step * 3) % 100);
        QCoreApplication::postEvent(
            palette, new QMouseEvent(QEvent::MouseMove, at, palette->mapToGlobal(at), Qt::NoButton,
                                     Qt::LeftButton, Qt::NoModifier));
    });
    mover.start(kMoveEveryMs);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kDragMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    mover.stop();
    // A handler still blocked when the drag ends counts up to that moment.
    clock.gaps.push_back(clock.timer.nsecsElapsed() - std::max<qint64>(clock.last, 0));
    QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(86, 86));
    palette->removeEventFilter(&clock);
    std::sort(clock.gaps.begin(), clock.gaps.end());
    DragResult r;
    r.handled = clock.handled;
    r.longestMs = static_cast<double>(clock.gaps.back()) / 1e6;
    r.p99Ms = static_cast<double>(clock.gaps[clock.gaps.size() * 99 / 100]) / 1e6;
    return r;
}

void print(const char* what, const DragResult& r) {
    std::printf("  %-26s %4d moves handled, gap p99 %.1f ms, longest %.1f ms\n", what, r.handled,
                r.p99Ms, r.longestMs);
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VORN_HUB_SERVER", "");
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-bench-resp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", dir.c_str());
    QApplication app(argc, argv);
    setProgramDir(VORN_BIN_DIR);
    setFirmwareDialogRunner([](QWidget*) {});

    HubModel model;
    const std::string socket = (dir / "hub.sock").string();
    SocketServer server(model, socket, kReportMs);
    if (!server.start()) return 2;
    setHidTransport(makeSocketTransport(socket));

    int status = 0;
    {
        VORN_HUB_STUDIO::VORN_HUB_STUDIO window;
        window.show();
        if (!waitUntil([] { return Chome_panel::l[5]->text() == "V4"; }, 10000)) return 3;
        Csetting_panel& page = *window.setting_panel;
        QTest::mouseClick(Chome_panel::l[6], Qt::LeftButton, {}, QPoint(20, 10));
        waitUntil([&] { return page.pageShown(); }, 2000);
        QTest::mouseClick(page.l[14], Qt::LeftButton, {}, QPoint(18, 18));

        // The hub comes back and leaves the function read unanswered.
        model.setSilent(2);
        server.unplug();
        waitUntil([] { return vorn.opened == 0; }, 3000);
        Chome_panel::l[5]->setText("");
        server.plug();
        if (!waitUntil([] { return vorn.opened == 1; }, 3000)) return 4;

        const DragResult blocked = drag();
        const bool stillReading = Chome_panel::l[5]->text().isEmpty();  // the event waits
        model.setSilent(2, false);
        waitUntil([] { return Chome_panel::l[5]->text() == "V4"; }, 15000);
        const DragResult idle = drag();  // the same drag with nothing in the way: the floor

        std::printf("palette drag, %d ms, a move every %d ms:\n", kDragMs, kMoveEveryMs);
        print("connected, idle", idle);
        print("during an unanswered read", blocked);
        if (!stillReading) std::printf("(the read ended during the drag)\n");
        const bool met = blocked.longestMs <= 16.0 && stillReading;
        std::printf("goal %-44s %s\n", "longest gap at most one frame (16 ms)",
                    met ? "met" : "MISSED");
        status = met ? 0 : 1;
    }
    server.stop();
    setHidTransport(nullptr);
    fs::remove_all(dir);
    return status;
}
