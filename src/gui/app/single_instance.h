#pragma once
// One window per user and data folder. A starting window asks the running one to come to the
// front, over a local socket in the runtime folder whose name holds a hash of the data folder
// (so a test run with a runtime folder of its own never reaches the user's window), and ends.
// Only a running copy that does not answer in time is ended, and never one that holds the
// firmware update: cutting that leaves the hub in its loader.
//
// Start-up: start() before anything else; on First, serve(window) once the window is built.
// From start() to serve() a lock file (flock, released by the kernel with its holder) keeps
// two starts at the same moment from both becoming the first. The socket is a plain Unix
// socket watched by a QSocketNotifier: the start-up does not pay for Qt's network module.

#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QSocketNotifier;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Start {
        First,          // no running copy (or one that did not answer and was ended)
        HandedOver,     // the running copy came to the front: end with status 0
        UpdateRunning,  // it does not answer and holds the firmware update: leave it alone
    };
    static constexpr int kAnswerMs = 2000;

    // `name`: the socket's path; empty for the user's data folder's (socketPath()).
    explicit SingleInstance(QString name = {});
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Start start(int answerMs = kAnswerMs);
    // The running copy that did not answer and holds the update, as updateOwner() says.
    const QString& updater() const { return updater_; }

    // Answers later starts by bringing `window` (and a dialog open over it) to the front.
    // Returns false when the socket cannot be served (a later start then opens a window too).
    bool serve(QWidget* window);

    // The socket of this user's window for the data folder in use.
    static QString socketPath();

  signals:
    void broughtToFront();

  private:
    struct Peer;
    void accept();
    void read(int fd);
    void drop(int fd);

    QString name_;
    int startLock_ = -1;
    QString updater_;
    QWidget* window_ = nullptr;
    int server_ = -1;
    QSocketNotifier* serverNotifier_ = nullptr;
    std::map<int, std::unique_ptr<Peer>> peers_;
};

// Puts a window on top and gives it the keyboard; a modal dialog over it comes with it.
void bringToFront(QWidget* window);
