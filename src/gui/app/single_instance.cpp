#include "gui/app/single_instance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cerrno>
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
// A copy still building its window holds the start lock; one that hangs there is not waited
// for longer than this.
constexpr int kStartLockMs = 30000;

// The process at the other end of a connected local socket; 0 when unknown.
pid_t peerProcess(const QLocalSocket& socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                   &size) != 0 ||
        cred.uid != getuid())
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

QString lockPath(const QString& name) { return name + QStringLiteral(".lock"); }

}  // namespace

SingleInstance::SingleInstance(QString name)
    : name_(name.isEmpty() ? socketPath() : std::move(name)), startLock_(lockPath(name_)) {
    startLock_.setStaleLockTime(0);  // held only by a living process (checked by its pid)
}

SingleInstance::~SingleInstance() = default;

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
    if (!startLock_.tryLock(kStartLockMs))
        vlog::info("start lock %s not taken (error %d): starting anyway",
                   lockPath(name_).toLocal8Bit().constData(), int(startLock_.error()));
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(answerMs)) return Start::First;  // nobody listens

    QDeadlineTimer deadline(answerMs);
    socket.write(kRaise);
    QByteArray reply;
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(int(deadline.remainingTime()));
        if (socket.canReadLine() || socket.waitForReadyRead(int(deadline.remainingTime()))) {
            reply += socket.readAll();
            if (reply.contains('\n')) break;
        }
    }
    reply += socket.readAll();  // what came with the hang-up
    if (reply.startsWith(kRaised)) {
        vlog::info("the running copy came to the front");
        return Start::HandedOver;
    }

    const pid_t pid = peerProcess(socket);
    socket.abort();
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
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // What is left at the name belongs to a copy that has ended (or been ended): start()
    // found nobody answering there.
    QLocalServer::removeServer(name_);
    const bool listening = server_->listen(name_);
    if (!listening)
        vlog::info("later starts will not find this window: %s: %s",
                   name_.toLocal8Bit().constData(),
                   server_->errorString().toLocal8Bit().constData());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (startLock_.isLocked()) startLock_.unlock();
    return listening;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A peer that sends no line is not a start of this program.
                if (socket->bytesAvailable() > 64) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            if (line != kRaise) {
                socket->abort();
                return;
            }
            if (window_ != nullptr) bringToFront(window_);
            vlog::info("brought to the front by a new start");
            socket->write(kRaised);
            socket->disconnectFromServer();
            emit broughtToFront();
        });
    }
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
