#include "gui/app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/device/hub_lock.h"

namespace fs = std::filesystem;

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
constexpr std::size_t kMaxLine = 64;  // a longer line is no start of this program
// A copy still building its window holds the start lock; one that hangs there is not waited
// for longer than this.
constexpr int kStartLockMs = 30000;

// Fills addr for the socket at path; false when the path does not fit.
bool socketAddress(const QByteArray& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) {
        vlog::info("start socket %s: the path is too long", path.constData());
        return false;
    }
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// The process at the other end of a connected Unix socket; 0 when unknown.
pid_t peerProcess(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != getuid())
        return 0;
    return cred.pid;
}

// The update owner is written as "<program> (pid N)".
bool holdsUpdate(pid_t pid, const std::string& owner) {
    return pid <= 0 || owner.find("(pid " + std::to_string(pid) + ")") != std::string::npos;
}

void endCopy(pid_t pid) {
    if (kill(pid, SIGTERM) != 0) {
        if (errno != ESRCH)
            vlog::info("copy %d not ended: %s", pid, vlog::errnoText(errno).c_str());
        return;
    }
    // A stopped copy takes the signal once it runs again.
    kill(pid, SIGCONT);
    vlog::info("ended the running copy %d: it did not answer", pid);
}

// Waits for the lock at most kStartLockMs; false when it was not taken.
bool takeStartLock(int fd) {
    QElapsedTimer waited;
    waited.start();
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited.elapsed() > kStartLockMs) return false;
        QThread::msleep(10);
    }
    return true;
}

// Up to a line break from fd until the deadline; what came.
QByteArray readLine(int fd, const QElapsedTimer& since, int withinMs) {
    QByteArray line;
    while (!line.contains('\n') && line.size() < static_cast<qsizetype>(kMaxLine)) {
        const qint64 left = withinMs - since.elapsed();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[kMaxLine];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // hung up
        line.append(buffer, n);
    }
    return line;
}

}  // namespace

struct SingleInstance::Peer {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray received;
};

SingleInstance::SingleInstance(QString name)
    : name_(name.isEmpty() ? socketPath() : std::move(name)) {}

SingleInstance::~SingleInstance() {
    for (auto& [fd, peer] : peers_) {
        peer->notifier.reset();
        ::close(fd);
    }
    delete serverNotifier_;
    if (server_ >= 0) {
        ::close(server_);
        ::unlink(name_.toLocal8Bit().constData());
    }
    if (startLock_ >= 0) ::close(startLock_);
}

QString SingleInstance::socketPath() {
    std::error_code ec;
    fs::path data = fs::weakly_canonical(userFilesDir(), ec);
    if (ec) data = userFilesDir();
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(data.string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    const fs::path dir = runtimeDir();
    fs::create_directories(dir, ec);
    if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return QString::fromStdString((dir / ("vorn-hub-studio-" + hash.toStdString())).string());
}

SingleInstance::Start SingleInstance::start(int answerMs) {
    const QByteArray path = name_.toLocal8Bit();
    startLock_ = ::open((path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (startLock_ < 0 || !takeStartLock(startLock_))
        vlog::info("start lock %s.lock not taken: %s; starting anyway", path.constData(),
                   vlog::errnoText(errno).c_str());

    sockaddr_un addr;
    if (!socketAddress(path, addr)) return Start::First;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Start::First;
    // A copy that hangs with its queue of starts full would hold connect() for ever.
    const timeval bound{answerMs / 1000, (answerMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    // Nobody listens (no socket, or one left by a copy that has ended): this is the first.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return Start::First;
    }
    QElapsedTimer since;
    since.start();
    const bool sent = ::send(fd, kRaise, std::strlen(kRaise), MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(std::strlen(kRaise));
    const QByteArray reply = sent ? readLine(fd, since, answerMs) : QByteArray();
    const pid_t pid = peerProcess(fd);
    ::close(fd);
    if (reply.startsWith(kRaised)) {
        vlog::info("the running copy came to the front");
        return Start::HandedOver;
    }
    if (otherProgramUpdating()) {
        const std::string owner = updateOwner();
        if (holdsUpdate(pid, owner)) {
            updater_ = QString::fromStdString(owner);
            return Start::UpdateRunning;
        }
    }
    if (pid > 0) endCopy(pid);
    return Start::First;
}

bool SingleInstance::serve(QWidget* window) {
    window_ = window;
    const QByteArray path = name_.toLocal8Bit();
    sockaddr_un addr;
    bool listening = false;
    if (socketAddress(path, addr)) {
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // What is left at the name belongs to a copy that has ended (or been ended): start()
        // found nobody answering there.
        ::unlink(path.constData());
        const mode_t mask = ::umask(077);
        listening = server_ >= 0 &&
                    ::bind(server_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::listen(server_, 8) == 0;
        ::umask(mask);
        if (!listening) {
            vlog::info("later starts will not find this window: %s: %s", path.constData(),
                       vlog::errnoText(errno).c_str());
            if (server_ >= 0) ::close(server_);
            server_ = -1;
        }
    }
    if (listening) {
        serverNotifier_ = new QSocketNotifier(server_, QSocketNotifier::Read);
        connect(serverNotifier_, &QSocketNotifier::activated, this, [this] { accept(); });
    }
    if (startLock_ >= 0) {
        ::close(startLock_);  // releases the lock
        startLock_ = -1;
    }
    return listening;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: none waiting
        }
        auto peer = std::make_unique<Peer>();
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        peers_[fd] = std::move(peer);
    }
}

void SingleInstance::read(int fd) {
    const auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    Peer& peer = *it->second;
    char buffer[kMaxLine];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        drop(fd);
        return;
    }
    peer.received.append(buffer, n);
    if (!peer.received.contains('\n')) {
        if (peer.received.size() > static_cast<qsizetype>(kMaxLine)) drop(fd);
        return;
    }
    // Anything but the one request is no start of this program: hung up on, nothing done.
    if (peer.received != kRaise) {
        drop(fd);
        return;
    }
    if (window_ != nullptr) bringToFront(window_);
    vlog::info("brought to the front by a new start");
    if (::send(fd, kRaised, std::strlen(kRaised), MSG_NOSIGNAL) < 0)
        vlog::debug("start socket: %s", vlog::errnoText(errno).c_str());
    drop(fd);
    emit broughtToFront();
}

void SingleInstance::drop(int fd) {
    const auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    // The notifier goes before its descriptor; it may be the one that called.
    it->second->notifier->setEnabled(false);
    it->second->notifier.release()->deleteLater();
    peers_.erase(it);
    ::close(fd);
}

void bringToFront(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget();
        dialog != nullptr && dialog != window) {
        dialog->raise();
        dialog->activateWindow();
    }
    // A window manager may refuse to hand over the keyboard to a program that did not get
    // the last input; the task bar entry then asks for attention instead.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QApplication::alert(window);
}
