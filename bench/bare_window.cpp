// The yardstick for the tool's start-up: the smallest Qt Widgets program that shows a
// frameless window of the tool's size (width and height given as arguments). bench_startup
// starts it exactly as it starts the tool.

#include <QApplication>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Window);
    const int width = argc > 2 ? std::atoi(argv[1]) : 1200;
    const int height = argc > 2 ? std::atoi(argv[2]) : 700;
    window.resize(width, height);
    window.show();
    return app.exec();
}
