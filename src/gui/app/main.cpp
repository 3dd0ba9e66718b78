#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/catalogue/download.h"
#include "core/catalogue/function_list.h"
#include "gui/app/main_window.h"
#include "gui/app/single_instance.h"
#include "gui/widgets/fonts.h"

namespace {

// As the command-line tool's "hub busy: a firmware update owns it".
constexpr int kUpdateRunningStatus = 5;

constexpr const char* kHelp =
    "Usage: vorn-hub-studio [--help] [--version]\n"
    "Configures the Vorn-Hub steering wheel hub: button, switch, paddle and knob functions,\n"
    "LED colours, brightness, presets per car and firmware updates.\n"
    "\n"
    "Environment:\n"
    "  VORN_HUB_SOCKET  use the simulated hub (vorn-hub-sim) at this socket path\n"
    "  VORN_HUB_SERVER  base URL of the catalogue server; empty turns the download off\n"
    "  VORN_HUB_LOG     info or debug: log to standard error\n";

// The two answers every program gives without starting; any other argument is ignored.
bool answeredWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vorn-hub-studio %s\n", VORN_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
    }
    return false;
}

// Without its pictures and catalogue the window would open black: say why and end, and leave
// a copy that runs alone.
int reportMissingFolders(int argc, char** argv, const std::string& problem) {
    std::fprintf(stderr, "vorn-hub-studio: %s\n", problem.c_str());
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vorn-Hub Studio"),
                    QString::fromStdString(problem), QMessageBox::Close);
    box.setObjectName(QStringLiteral("missing_folders"));
    box.exec();
    return 1;
}

int runWindow(int argc, char** argv) {
    if (const std::string problem = runTimeFoldersProblem(); !problem.empty())
        return reportMissingFolders(argc, argv, problem);
    // Before anything that needs a display: handing over needs none.
    SingleInstance instance;
    switch (instance.start()) {
        case SingleInstance::Start::HandedOver:
            return 0;
        case SingleInstance::Start::UpdateRunning:
            std::fprintf(stderr,
                         "vorn-hub-studio: the running copy, %s, is updating the hub's firmware "
                         "and does not answer; it is left to finish the update.\n",
                         instance.updater().toLocal8Bit().constData());
            return kUpdateRunningStatus;
        case SingleInstance::Start::First:
            break;
    }
    // A large catalogue parses while the QApplication and the window are set up.
    CfunctionList::startLoading();
    const FontConfigPreload fonts;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(VORN_APP_ID);
    // The arguments are accepted and not used.
    VORN_HUB_STUDIO::VORN_HUB_STUDIO window(app.arguments(),
                                            VORN_HUB_STUDIO::VORN_HUB_STUDIO::Assembly::HomeFirst);
    instance.serve(&window);
    window.show();
    // Without a window manager nothing hands the window the keyboard; under one the
    // request is what a newly started window gets anyway.
    window.activateWindow();
    app.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (answeredWithoutWindow(argc, argv)) return 0;
    const int status = runWindow(argc, argv);
    // The window has closed: an unfinished download is stopped, not waited for.
    abandonDownload();
    return status;
}
