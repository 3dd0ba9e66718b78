// The lock shared by programs on one hub: a second program is a forked child here.

#include "core/device/hub_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "scripted_link.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr const char* kNode = "/dev/vorn-test-hub";

// Another program: runs `body` in a child, which then waits for release() before it ends.
class OtherProgram {
  public:
    explicit OtherProgram(std::function<void()> body) {
        if (pipe(ready_) != 0 || pipe(go_) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            body();
            char c = 1;
            if (write(ready_[1], &c, 1) != 1) _exit(2);
            if (read(go_[0], &c, 1) < 0) _exit(3);
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready_[0], &c, 1), 1);
    }
    ~OtherProgram() { release(); }
    void release() {
        if (pid_ <= 0) return;
        char c = 1;
        EXPECT_EQ(write(go_[1], &c, 1), 1);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid_ = -1;
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int ready_[2];
    int go_[2];
};

class HubLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vorn-lock-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(HubLockTest, HeldByAnotherProgramItIsNotTakenUntilReleased) {
    HubLock mine(kNode);
    ASSERT_TRUE(mine.valid());
    OtherProgram other([] {
        static HubLock theirs(kNode);  // held until the child ends
        theirs.lock();
    });
    EXPECT_FALSE(mine.try_lock());
    other.release();
    EXPECT_TRUE(mine.try_lock());
    EXPECT_TRUE(mine.othersHeldItSince());
    mine.unlock();
    EXPECT_TRUE(mine.try_lock());
    EXPECT_FALSE(mine.othersHeldItSince());  // nobody else since
    mine.unlock();
}

TEST_F(HubLockTest, AWriteByAnotherProgramIsSeenOnceAndOwnWritesNever) {
    HubLock mine(kNode);
    EXPECT_FALSE(mine.takeForeignChange());
    mine.lock();
    mine.noteWrite();
    mine.unlock();
    EXPECT_FALSE(mine.takeForeignChange());

    OtherProgram([] {
        HubLock theirs(kNode);
        for (int k = 0; k < 3; ++k) {
            theirs.lock();
            theirs.noteWrite();
            theirs.unlock();
        }
    }).release();
    EXPECT_TRUE(mine.takeForeignChange());
    EXPECT_FALSE(mine.takeForeignChange());

    // Their write between two of mine is not hidden by mine.
    OtherProgram([] {
        HubLock theirs(kNode);
        theirs.lock();
        theirs.noteWrite();
        theirs.unlock();
    }).release();
    mine.lock();
    mine.noteWrite();
    mine.unlock();
    EXPECT_TRUE(mine.takeForeignChange());
}

TEST_F(HubLockTest, NodesOutsideTheFileSystemShareNothing) {
    HubLock scripted("scripted:hub");
    EXPECT_FALSE(scripted.valid());
    EXPECT_TRUE(scripted.try_lock());
    scripted.unlock();
    EXPECT_FALSE(scripted.takeForeignChange());
    EXPECT_FALSE(fs::exists(dir_) && !fs::is_empty(dir_));
}

TEST_F(HubLockTest, TheUpdateModeExcludesTheOtherProgramAndNamesItsHolder) {
    EXPECT_FALSE(otherProgramUpdating());
    EXPECT_EQ(updateOwner(), "");
    {
        OtherProgram other([] { static UpdateMode mode; });
        EXPECT_TRUE(otherProgramUpdating());
        EXPECT_NE(updateOwner().find("(pid " + std::to_string(other.pid()) + ")"),
                  std::string::npos)
            << updateOwner();
        UpdateMode mine;
        EXPECT_FALSE(mine.owned());
    }
    EXPECT_FALSE(otherProgramUpdating());
    UpdateMode mine;
    EXPECT_TRUE(mine.owned());
    EXPECT_FALSE(otherProgramUpdating());  // its own update is not another's
}

TEST_F(HubLockTest, TheMonitorLeavesTheHubAloneWhileAnotherProgramUpdates) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    link->responder = answerReads;
    LinkGuard guard(link);
    MonitorHandoff handoff;
    ASSERT_TRUE(monitorCycle(vorn, handoff));
    ASSERT_EQ(vorn.opened, 1);
    const std::size_t written = link->written().size();
    {
        OtherProgram other([] { static UpdateMode mode; });
        EXPECT_TRUE(monitorCycle(vorn, handoff));  // news: the window can say why
        EXPECT_TRUE(handoff.other_updating);
        EXPECT_EQ(vorn.opened, 0);
        const int lists = link->lists();
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(monitorCycle(vorn, handoff));
        EXPECT_EQ(link->lists(), lists);
        EXPECT_EQ(link->written().size(), written);
    }
    EXPECT_TRUE(monitorCycle(vorn, handoff));
    EXPECT_FALSE(handoff.other_updating);
    EXPECT_EQ(vorn.opened, 1);
}

TEST_F(HubLockTest, AnEditFindingAnotherProgramsExchangeIsQueuedAndSentByTheMonitor) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    link->responder = answerReads;
    LinkGuard guard(link);
    MonitorHandoff handoff;
    monitorCycle(vorn, handoff);
    ASSERT_EQ(vorn.opened, 1);
    link->responder = nullptr;
    const std::size_t before = link->written().size();
    vorn.queueWhenBusy(true);
    {
        OtherProgram other([] {
            static HubLock theirs(kNode);
            theirs.lock();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(vorn.SetCar(4));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 16ms);
        EXPECT_TRUE(vorn.hasQueued());
        EXPECT_EQ(link->written().size(), before);
    }
    monitorCycle(vorn, handoff);
    vorn.queueWhenBusy(false);
    EXPECT_FALSE(vorn.hasQueued());
    const std::vector<HidData_t> w = link->writtenRecords();
    ASSERT_EQ(w.size(), before + 1);
    EXPECT_EQ(w.back().command, 4);
    EXPECT_EQ(w.back().data[0], 4);
}

TEST_F(HubLockTest, AfterAnotherProgramWroteTheMonitorReadsTheHubAgainWithinASecond) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    std::uint8_t car = 1;
    link->responder = [&car](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command, {car})};
    };
    LinkGuard guard(link);
    MonitorHandoff handoff;
    monitorCycle(vorn, handoff);
    ASSERT_EQ(flash.car, 1);
    vorn.SetCar(1);  // its own write is no news
    for (int k = 0; k < 30; ++k) {
        monitorCycle(vorn, handoff);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(handoff.refreshed);

    car = 6;
    OtherProgram([] {
        HubLock theirs(kNode);
        theirs.lock();
        theirs.noteWrite();
        theirs.unlock();
    }).release();
    const auto start = std::chrono::steady_clock::now();
    bool posted = false;
    while (!handoff.refreshed && std::chrono::steady_clock::now() - start < 1s) {
        posted = monitorCycle(vorn, handoff) || posted;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(handoff.refreshed);
    EXPECT_TRUE(posted);
    // The fresh read waits in the hand-off: the image is the window thread's until it
    // takes it over.
    EXPECT_EQ(flash.car, 1);
    SVorn_Flash fresh{};
    ASSERT_TRUE(handoff.takeRefresh(fresh));
    EXPECT_EQ(fresh.car, 6);
    EXPECT_FALSE(handoff.takeRefresh(fresh));
}

}  // namespace
