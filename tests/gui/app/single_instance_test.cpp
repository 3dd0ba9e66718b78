// A second start against a running copy: served in this process (answering, also during a
// firmware update against the in-process hub) or by a hung copy in another process.

#include "gui/app/single_instance.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"
#include "core/device/hub_lock.h"
#include "gate.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "test_clock.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The start of a new copy, on a thread of its own: this thread's event loop is the running
// copy that answers.
std::future<SingleInstance::Start> startElsewhere(const QString& name) {
    return std::async(std::launch::async, [name] { return SingleInstance(name).start(); });
}

bool ready(const std::future<SingleInstance::Start>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

int connectTo(const QString& name) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = name.toLocal8Bit();
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The other end has closed: a read gives end of file.
bool hungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

pid_t spawnHungCopy(const QString& name, bool updating) {
    const QByteArray path = name.toLocal8Bit();
    const char* argv[] = {UNANSWERING_COPY, path.constData(), updating ? "--update" : nullptr,
                          nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, UNANSWERING_COPY, nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return -1;
    return pid;
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
  private:
    fs::path dir_;
    int count_ = 0;
    QString name_;

  private slots:
    void init() {
        dir_ = fs::temp_directory_path() /
               ("vorn-instance-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "files");
        // Short: a socket path has room for 107 bytes.
        name_ =
            QString::fromStdString((runtimeDir() / ("copy-" + std::to_string(++count_))).string());
        // Left by an earlier run's copy that was killed.
        fs::remove(name_.toStdString());
    }
    void cleanup() {
        setProgramDir({});
        fs::remove_all(dir_);
    }

    // The name is the runtime folder's and tells data folders apart.
    void theSocketIsPerDataFolderInTheRuntimeFolder() {
        fs::create_directories(dir_ / "a" / "files");
        fs::create_directories(dir_ / "b" / "files");
        setProgramDir(dir_ / "a");
        const QString a = SingleInstance::socketPath();
        setProgramDir(dir_ / "a" / ".");
        QCOMPARE(SingleInstance::socketPath(), a);  // the same folder written otherwise
        setProgramDir(dir_ / "b");
        const QString b = SingleInstance::socketPath();
        QVERIFY(a != b);
        QCOMPARE(fs::path(a.toStdString()).parent_path(), runtimeDir());
        QCOMPARE(fs::path(b.toStdString()).parent_path(), runtimeDir());
    }

    void aSecondStartBringsTheRunningWindowToTheFront() {
        QWidget window;
        window.resize(200, 100);
        window.showMinimized();
        SingleInstance first(name_);
        QCOMPARE(first.start(), SingleInstance::Start::First);
        QVERIFY(first.serve(&window));
        QSignalSpy raised(&first, &SingleInstance::broughtToFront);

        // Something that is not a start of this program is hung up on, and changes nothing;
        // nor does one that connects and says nothing, nor one that hangs up at once.
        const int silent = connectTo(name_);
        QVERIFY(silent >= 0);
        QVERIFY(::close(connectTo(name_)) == 0);
        const int stranger = connectTo(name_);
        QVERIFY(stranger >= 0);
        QVERIFY(::write(stranger, "hello there\n", 12) == 12);
        QTRY_VERIFY(hungUp(stranger));
        ::close(stranger);
        QCOMPARE(raised.count(), 0);

        for (int round = 0; round < 2; ++round) {
            auto second = startElsewhere(name_);
            QTRY_VERIFY_WITH_TIMEOUT(ready(second), 10000);
            QCOMPARE(second.get(), SingleInstance::Start::HandedOver);
            QCOMPARE(raised.count(), round + 1);
            QVERIFY(window.isVisible());
            QVERIFY(!window.isMinimized());
            QTRY_VERIFY(window.isActiveWindow());
            window.showMinimized();
        }
        ::close(silent);
    }

    // The update is not touched: the running copy answers from the dialog's own loop, its
    // dialog comes to the front, and the update goes on to its end.
    void duringAnUpdateTheRunningCopyAnswersAndTheUpdateFinishes() {
        if (const char* images = std::getenv("VORN_TEST_IMAGES");
            images != nullptr && fs::exists(images))
            fs::create_directory_symlink(images, dir_ / "images");
        setProgramDir(dir_);
        for (const auto& [name, size] :
             {std::pair{firmware::kBootImageName, 52 * 60}, {firmware::kAppImageName, 52 * 100}}) {
            std::ofstream out(dir_ / "files" / name, std::ios::binary);
            for (int k = 0; k < size; ++k) out.put(static_cast<char>(k * 7));
        }
        TestClock clock;
        Gate gate;
        clock.onSleep = [&gate] { gate.hold(); };
        HubModel model(0x0200);
        const auto hub = std::make_shared<InProcessHub>(model);
        const LinkGuard guard(hub);
        vorn.ReadInput();
        QCOMPARE(vorn.opened.load(), 1);
        vorn.updating = 1;

        QWidget window;
        window.resize(400, 300);
        window.show();
        SingleInstance first(name_);
        QCOMPARE(first.start(), SingleInstance::Start::First);
        QVERIFY(first.serve(&window));
        Nfirmware_form::Cfirmware_form form(&window);
        // After the form: a failed check lets the transfer go before the form joins it.
        const std::unique_ptr<Gate, void (*)(Gate*)> release(&gate, [](Gate* g) { g->open(); });
        form.setWindowModality(Qt::ApplicationModal);  // as its exec() makes it
        form.show();
        QTest::mouseClick(Nfirmware_form::Cfirmware_form::l[5], Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(gate.waiting());
        QVERIFY(form.running());

        QWidget other;  // another window has the keyboard meanwhile
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QApplication::setActiveWindow(&other);
        auto second = startElsewhere(name_);
        QTRY_VERIFY_WITH_TIMEOUT(ready(second), 10000);
        QCOMPARE(second.get(), SingleInstance::Start::HandedOver);
        QTRY_VERIFY(form.isActiveWindow());
        QVERIFY(form.running());

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!form.running(), 20000);
        QCOMPARE(vorn.acked.load(), 1);
        QCOMPARE(model.release(), 0x0400);
    }

    // Hung: it is ended, and the new start serves in its place. Hung in an update: left to
    // finish, and the new start says who updates.
    void aCopyThatDoesNotAnswerIsEndedUnlessItUpdates() {
        for (const bool updating : {false, true}) {
            const pid_t hung = spawnHungCopy(name_, updating);
            QVERIFY(hung > 0);
            const auto killer = qScopeGuard([hung] {
                kill(hung, SIGKILL);
                waitpid(hung, nullptr, 0);
            });
            QTRY_VERIFY_WITH_TIMEOUT(fs::exists(name_.toStdString()), 10000);
            int status = 0;
            QCOMPARE(waitpid(hung, &status, WNOHANG), 0);

            QElapsedTimer took;
            took.start();
            SingleInstance next(name_);
            const SingleInstance::Start start = next.start(500);
            QVERIFY(took.elapsed() >= 500);
            if (!updating) {
                QCOMPARE(start, SingleInstance::Start::First);
                QCOMPARE(waitpid(hung, &status, 0), hung);
                QVERIFY(WIFSIGNALED(status));
                QCOMPARE(WTERMSIG(status), SIGTERM);
                QWidget window;
                QVERIFY(next.serve(&window));
                auto third = startElsewhere(name_);
                QTRY_VERIFY_WITH_TIMEOUT(ready(third), 10000);
                QCOMPARE(third.get(), SingleInstance::Start::HandedOver);
            } else {
                QCOMPARE(start, SingleInstance::Start::UpdateRunning);
                QVERIFY2(next.updater().contains(QStringLiteral("(pid %1)").arg(hung)),
                         qPrintable(next.updater()));
                QCOMPARE(waitpid(hung, &status, WNOHANG), 0);
                QVERIFY(otherProgramUpdating());
            }
        }
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
