/*
 * Asks for the strongest niceness, -20, for the calling thread; when that is refused, works out
 * what RLIMIT_NICE permits and tries once more if that is lower than the present value.
 */
#include "core/base/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/log.h"

namespace {
constexpr int kHighest = -20;
constexpr std::uint64_t kNiceRange = 40;
}  // namespace

// Clamped before the cast, so RLIM_INFINITY still fits an int: a limit of 0 gives 20, 25 gives -5,
// 40 or more gives -20.
int niceFloor(std::uint64_t limit) { return 20 - static_cast<int>(std::min(limit, kNiceRange)); }

int raiseThreadPriority() {
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, kHighest) == 0) return kHighest;
    // Kept for the last log line, since errno is cleared next.
    const int refused = errno;
    // A niceness of -1 is a valid result, so only a cleared errno can tell it from an error.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0) {
        vlog::info("thread priority: niceness unknown: %s", vlog::errnoText(errno).c_str());
        return 0;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) {
        vlog::info("thread priority: stays at nice %d, RLIMIT_NICE unknown: %s", current,
                   vlog::errnoText(errno).c_str());
        return current;
    }
    const int lowest = niceFloor(limit.rlim_cur);
    if (lowest < current) {
        if (::setpriority(PRIO_PROCESS, tid, lowest) == 0) return lowest;
        vlog::info("thread priority: stays at nice %d, nice %d refused: %s", current, lowest,
                   vlog::errnoText(errno).c_str());
        return current;
    }
    // The usual case without privilege: RLIMIT_NICE leaves no room below where it runs.
    vlog::debug("thread priority: stays at nice %d (nice %d refused: %s; RLIMIT_NICE allows %d)",
                current, kHighest, vlog::errnoText(refused).c_str(), lowest);
    return current;
}
