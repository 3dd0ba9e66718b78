#include <QApplication>
#include <QGuiApplication>

#include "app/main_window.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
    endOtherInstances();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(VORN_APP_ID);
    // The arguments are accepted and not used.
    VORN_HUB_STUDIO::VORN_HUB_STUDIO window(app.arguments());
    window.show();
    app.exec();
    return 0;
}
