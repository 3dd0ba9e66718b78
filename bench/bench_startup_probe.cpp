// Loaded into a program under test with LD_PRELOAD: when the program's first window has
// painted its first frame, writes the time, the resident memory and the window's size to
// the file descriptor in VORN_PROBE_FD and ends the process. The programs themselves know
// nothing of it.

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "resident_memory.h"

namespace {

class FirstFrame : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || reported_) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->window()->isVisible()) return false;
        reported_ = true;
        // After the frame that this paint belongs to has been painted and flushed.
        const QSize size = widget->window()->size();
        QWidget* window = widget->window();
        QMetaObject::invokeMethod(
            qApp,
            [size, window] {
                const long long ns = nowNs();
                const long kib = residentKiB();
                // For a profile: the whole memory map, and what the frame held (painted
                // again, after the figures are taken).
                if (const char* smaps = std::getenv("VORN_PROBE_SMAPS"))
                    std::ofstream(smaps) << std::ifstream("/proc/self/smaps").rdbuf();
                if (const char* shot = std::getenv("VORN_PROBE_SHOT")) window->grab().save(shot);
                report(ns, kib, size);
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    static long long nowNs() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    }

    static void report(long long ns, long kib, QSize size) {
        const char* fd = std::getenv("VORN_PROBE_FD");
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%lld %ld %d %d\n", ns, kib, size.width(),
                                    size.height());
        if (fd && n > 0) {
            if (write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0) _exit(3);
        }
        _exit(0);
    }

    bool reported_ = false;
};

void installProbe() {
    static FirstFrame probe;
    qApp->installEventFilter(&probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
