// Raising a thread's priority: how far RLIMIT_NICE lets it go, and that a thread never
// ends up below where it ran.

#include "core/base/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

int ownNiceness() {
    errno = 0;
    const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    EXPECT_EQ(errno, 0);
    return n;
}

TEST(ThreadPriority, TheFloorFollowsTheNiceLimit) {
    struct Case {
        std::uint64_t limit;
        int floor;
    };
    const Case cases[] = {
        {0, 20},    // no room at all
        {20, 0},    // down to the default
        {25, -5},   // a typical desktop grant
        {40, -20},  // the whole range
        {41, -20},  // beyond the range counts as the range
        {RLIM_INFINITY, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(niceFloor(c.limit), c.floor);
    }
}

TEST(ThreadPriority, AThreadEndsAtTheNicenessReportedAndNeverHigherThanBefore) {
    // A thread of its own: the niceness belongs to the thread, the test's stays as it is.
    int before = 0, reported = 0, after = 0;
    std::thread([&] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
        before = ownNiceness();
        reported = raiseThreadPriority();
        after = ownNiceness();
    }).join();
    EXPECT_EQ(reported, after);
    EXPECT_LE(after, before);
}

TEST(ThreadPriority, WithoutPrivilegeTheNiceLimitIsTakenAsFarAsItGoes) {
    // In a child process: there the soft limit is set to 22 (nice -2 at best), or to the
    // hard limit when that is lower, and a root test drops the privilege that ignores it.
    // A thread at nice 10 then goes as far down as the limit lets it. The exit code carries
    // the niceness reported, plus 20.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NICE, &limit), 0);
    const rlim_t soft = std::min<rlim_t>(limit.rlim_max, 22);
    // Nice 10, or the niceness the test runs at when that is higher (a run under nice).
    errno = 0;
    const int start = std::max(10, ::getpriority(PRIO_PROCESS, 0));
    const int expected = std::min(start, 20 - static_cast<int>(soft));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        limit.rlim_cur = soft;
        if (::setrlimit(RLIMIT_NICE, &limit) != 0) ::_exit(100);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(101);
        int reported = 0;
        std::thread([&] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), start);
            reported = raiseThreadPriority();
        }).join();
        ::_exit(reported + 20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) - 20, expected) << "soft RLIMIT_NICE " << soft;
}

}  // namespace
