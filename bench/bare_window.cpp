// The yardstick for the tool's start-up: the smallest Qt Widgets program that shows a
// window of the tool's size. bench_startup starts it exactly as it starts the tool.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 900);
    window.show();
    return app.exec();
}
