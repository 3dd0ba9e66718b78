#include <QApplication>
#include <QGuiApplication>
#include <system_error>
#include <thread>

#include "core/base/log.h"
#include "core/catalogue/download.h"
#include "gui/app/main_window.h"
#include "gui/app/single_instance.h"
#include "gui/widgets/fonts.h"

namespace {

// Ends the other copies while the QApplication is set up, and is done before the window.
class OtherInstancesEnding {
  public:
    OtherInstancesEnding() {
        try {
            thread_ = std::thread([] { endOtherInstances(); });
        } catch (const std::system_error& e) {
            vlog::info("no thread to end the other copies on, ending them here: %s", e.what());
            endOtherInstances();
        }
    }
    ~OtherInstancesEnding() { wait(); }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

int runWindow(int argc, char** argv) {
    const FontConfigPreload fonts;
    OtherInstancesEnding others;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(VORN_APP_ID);
    others.wait();
    // The arguments are accepted and not used.
    VORN_HUB_STUDIO::VORN_HUB_STUDIO window(app.arguments());
    window.show();
    app.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = runWindow(argc, argv);
    // A transfer still running ends before the libraries under libcurl clean up at exit.
    waitForDownload();
    return status;
}
