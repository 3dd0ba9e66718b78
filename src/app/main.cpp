#include <QApplication>
#include <QGuiApplication>

#include "app/download.h"
#include "app/main_window.h"
#include "app/single_instance.h"

namespace {

int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(VORN_APP_ID);
    // The arguments are accepted and not used.
    VORN_HUB_STUDIO::VORN_HUB_STUDIO window(app.arguments());
    window.show();
    app.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    endOtherInstances();
    const int status = runWindow(argc, argv);
    // A transfer still running ends before the libraries under libcurl clean up at exit.
    waitForDownload();
    return status;
}
