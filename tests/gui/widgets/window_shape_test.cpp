// A frameless window on a real X server (an Xvfb of the test's own): translucent where a
// compositing manager runs, opaque with its rounded corners cut by a shape where none does.
// Each case runs in a process of its own (the answer is asked of the display once):
//   window_shape_test noCompositingManager | withCompositingManager

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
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

extern char** environ;

namespace {

// An X server of the test's own, on the first free display it finds.
class XServer {
  public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(fds[1]);
        std::string words[] = {"Xvfb", "-displayfd", fd,          "-screen",
                               "0",    "640x480x24", "-nolisten", "tcp"};
        char* argv[std::size(words) + 1] = {};
        for (std::size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        while (pid_ > 0 && got < sizeof number - 1) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (std::memchr(number, '\n', got)) break;
        }
        close(fds[0]);
        if (got > 1 && std::memchr(number, '\n', got))
            display_ = ":" + std::string(number, got - 1);
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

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
    const XServer x;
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
