// Renders the pages of the tool to PNG files, with the in-process hub simulator connected:
// the home page, the settings page, each control sub-panel, an opened drop-down and the
// connection overlay.
//
//   vorn-screenshots OUTPUT_DIR PROGRAM_DIR
//
// PROGRAM_DIR is the folder that holds files/ and images/ (the build's bin folder).

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "gui/app/main_window.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "hub_model.h"
#include "inprocess_link.h"

namespace {

struct Shot {
    const char* file;
    int marker;  // the marker clicked before the shot; 0 for none
};

constexpr Shot kSubPanels[] = {
    {"clutch.png", 22}, {"knob.png", 25},   {"multi_switch.png", 26},
    {"button.png", 15}, {"toggle.png", 20},
};

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

bool save(QWidget& window, const QDir& out, const char* file) {
    QCoreApplication::processEvents();
    const bool ok = window.grab().save(out.filePath(QString::fromLatin1(file)));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(out.filePath(file)));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR PROGRAM_DIR\n", argv[0]);
        return 2;
    }
    qputenv("VORN_HUB_SERVER", "");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    setProgramDir(argv[2]);

    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    setHidTransport(hub);

    bool ok = true;
    {
        VORN_HUB_STUDIO::VORN_HUB_STUDIO window;
        window.show();
        if (!QTest::qWaitFor([] { return Chome_panel::l[5]->text() == QLatin1String("V4"); },
                             10000)) {
            std::fprintf(stderr, "the simulated hub was not read\n");
            return 1;
        }
        ok &= save(window, out, "home.png");

        click(Chome_panel::combobox->item1.l[0]);
        ok &= save(window, out, "home_cars_open.png");
        click(Chome_panel::l[8]);

        click(Chome_panel::l[7]);
        ok &= save(window, out, "settings.png");

        Csetting_panel& page = *window.setting_panel;
        click(page.combobox1.item1.l[0]);
        ok &= save(window, out, "settings_effect_open.png");
        click(page.l[7]);

        for (const Shot& shot : kSubPanels) {
            click(page.l[static_cast<std::size_t>(shot.marker)]);
            ok &= save(window, out, shot.file);
        }

        hub->unplug();
        ok &= QTest::qWaitFor([] { return Chome_panel::l[14]->isVisible(); }, 5000);
        ok &= save(window, out, "disconnected.png");

        // Listed again, but this user may not open it (no udev rule).
        hub->setOpenError(EACCES);
        hub->plug();
        ok &= QTest::qWaitFor([] { return vorn.access_denied != 0; }, 5000);
        ok &= QTest::qWaitFor(
            [] { return Chome_panel::access_help && Chome_panel::access_help->isVisible(); }, 5000);
        ok &= save(window, out, "access_denied.png");
        window.vorn_worker->stopAndWait();
    }
    // The link lets go of the simulated hub before the model it serves goes.
    vorn.reset();
    setHidTransport(nullptr);
    hub.reset();
    return ok ? 0 : 1;
}
