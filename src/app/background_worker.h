#pragma once
// A worker thread that reports progress to the thread that owns it, through a queued signal.

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class BackgroundWorker : public QThread {
    Q_OBJECT
public:
    explicit BackgroundWorker(QObject* parent = nullptr) : QThread(parent) {}
    ~BackgroundWorker() override { stopAndWait(); }

    bool WorkerReportsProgress = false;
    std::function<void(BackgroundWorker&)> DoWork;

    // From the worker thread: posts ProgressChanged to the owner's thread.
    void ReportProgress(int percent, const QString& state) {
        if (WorkerReportsProgress) emit ProgressChanged(percent, state);
    }

    // Asks the work loop to end (it checks CancellationPending) and waits for it.
    void stopAndWait() {
        cancel_ = true;
        wait();
    }
    bool CancellationPending() const { return cancel_; }

signals:
    void ProgressChanged(int percent, const QString& state);

protected:
    void run() override {
        if (DoWork) DoWork(*this);
    }

private:
    std::atomic<bool> cancel_{false};
};
