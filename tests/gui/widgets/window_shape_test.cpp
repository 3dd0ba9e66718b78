// A frameless window on a real X server (an Xvfb of the test's own): translucent where a
// compositing manager runs, opaque with its rounded corners cut by a shape where none does.
// Each case runs in a process of its own (the answer is asked of the display once):
//   window_shape_test noCompositingManager | withCompositingManager

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gui/widgets/transparent.h"
#include "own_x_server.h"

namespace {

// The depth of an X window: 32 for a see-through one, the screen's 24 otherwise.
int windowDepth(QWidget& w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(w.winId())),
                               nullptr),
        &std::free);
    return geometry ? geometry->depth : -1;
}

// Claims the compositing manager's selection of screen 0, as a compositing manager does.
void becomeCompositingManager() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_WM_CM_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr),
        &std::free);
    QVERIFY(atom);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
}

}  // namespace

class WindowShapeTest : public QObject {
    Q_OBJECT

  private slots:
    void noCompositingManager() {
        QVERIFY(!windowSystemComposites());
        QWidget form(nullptr, Qt::FramelessWindowHint | Qt::Window);
        form.resize(300, 200);
        Transparent(&form, 10);
        auto* surface = new QWidget(&form);
        surface->setGeometry(form.rect());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(windowDepth(form), 24);
        // Cut: the corners' outer pixels; kept: the edges between them, the body.
        const QRegion shape = form.mask();
        for (const QPoint p : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 199), QPoint(299, 199),
                               QPoint(2, 2), QPoint(5, 0), QPoint(0, 5)})
            QVERIFY2(!shape.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint p : {QPoint(150, 0), QPoint(0, 100), QPoint(299, 100), QPoint(150, 199),
                               QPoint(10, 10), QPoint(150, 100), QPoint(7, 0), QPoint(0, 7)})
            QVERIFY2(shape.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // The shape still follows the children: a gap where none lies.
        surface->setGeometry(0, 0, 300, 120);
        QVERIFY(!form.mask().contains(QPoint(150, 150)));
        QVERIFY(!form.mask().contains(QPoint(0, 0)));
    }

    void withCompositingManager() {
        becomeCompositingManager();
        QVERIFY(windowSystemComposites());
        QWidget form(nullptr, Qt::FramelessWindowHint | Qt::Window);
        form.resize(300, 200);
        Transparent(&form, 10);
        (new QWidget(&form))->setGeometry(form.rect());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(windowDepth(form), 32);
        // Its pictures' own alpha rounds the corners.
        QVERIFY(form.mask().isEmpty());
    }
};

int main(int argc, char** argv) {
    const OwnXServer x("640x480x24");
    if (x.display().empty()) {
        std::fputs("SKIP: Xvfb could not be started\n", stderr);
        return 77;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    WindowShapeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_shape_test.moc"
