#pragma once
// A worker thread that reports progress to the thread that owns it, through a queued signal.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class BackgroundWorker : public QObject {
    Q_OBJECT
  public:
    explicit BackgroundWorker(QObject* parent = nullptr) : QObject(parent) {}
    ~BackgroundWorker() override { stopAndWait(); }

    bool WorkerReportsProgress = false;
    std::function<void(BackgroundWorker&)> DoWork;
    // Wakes the work from a wait of its own when it is asked to end.
    std::function<void()> OnCancel;

    void start() {
        if (thread_.joinable()) return;
        cancel_ = false;
        thread_ = std::thread([this] {
            if (DoWork) DoWork(*this);
        });
    }

    // From the worker thread: posts ProgressChanged to the owner's thread.
    void ReportProgress(int percent, const QString& state) {
        if (WorkerReportsProgress) emit ProgressChanged(percent, state);
    }

    // Asks the work loop to end (it checks CancellationPending) and waits for it.
    void stopAndWait() {
        cancel_ = true;
        if (thread_.joinable() && OnCancel) OnCancel();
        if (thread_.joinable()) thread_.join();
    }
    bool CancellationPending() const { return cancel_; }

  signals:
    void ProgressChanged(int percent, const QString& state);

  private:
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};
