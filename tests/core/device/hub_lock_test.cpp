// The lock shared by programs on one hub: a second program is a forked child here.

#include "core/device/hub_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "scripted_link.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A path under /dev gets a valid lock from HubLock, while the name "scripted:hub" used further
// down does not.
constexpr const char* kNode = "/dev/vorn-test-hub";

// Another program: runs `body` in a child, which then waits for release() before it ends.
class OtherProgram {
  public:
    // Returns once the child has run body and sent a byte through ready_, so a lock that body
    // takes and keeps is in place before the test's next line. go_ runs the other way and carries
    // the signal to end.
    explicit OtherProgram(std::function<void()> body) {
        if (pipe(ready_) != 0 || pipe(go_) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            // Locals of body are destroyed before the ready byte goes out. A lock that must
            // outlast body is therefore declared static in it and stays held until the process
            // ends.
            body();
            char c = 1;
            if (write(ready_[1], &c, 1) != 1) _exit(2);
            if (read(go_[0], &c, 1) < 0) _exit(3);
            // _exit skips static destructors and exit handlers, so the child does not run the test
            // framework's shutdown or flush output buffers copied from the parent.
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready_[0], &c, 1), 1);
    }
    // Leaving a block ends the other program, which is how the tests below mark the span of its
    // hold.
    ~OtherProgram() { release(); }
    void release() {
        // Makes a second call harmless: after an explicit release() pid_ is -1, and the
        // destructor's call returns here.
        if (pid_ <= 0) return;
        char c = 1;
        EXPECT_EQ(write(go_[1], &c, 1), 1);
        int status = 0;
        // Waits for the child to be gone, not just told to go. The kernel has then closed its
        // files and dropped its locks, so the caller may try the lock straight away.
        waitpid(pid_, &status, 0);
        // The child's exit codes 2 and 3, for a failed pipe write or read, surface here as a test
        // failure.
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

// A hub the monitor found and read whole, quiet from then on: what the test's requests reach.
struct ConnectedHub {
    // Members are set up in declaration order: link, guard, then handoff. All three exist when the
    // cycle in the body runs, and the responder is taken away only after that cycle has had its
    // answers.
    ConnectedHub() : link(makeLink()), guard(link) {
        monitorCycle(vorn, handoff);
        link->responder = nullptr;
    }
    static std::shared_ptr<ScriptedLink> makeLink() {
        auto link = std::make_shared<ScriptedLink>();
        link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
        link->responder = answerReads;
        return link;
    }
    std::shared_ptr<ScriptedLink> link;
    LinkGuard guard;
    MonitorHandoff handoff;
};

// Gives the tests a runtime folder of their own, so their lock files stay apart from those of
// programs really running on the machine.
class HubLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("vorn-lock-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        // A forked child inherits this variable, so both sides look for the lock in the same
        // folder. The folder itself is left missing here, for the code under test to make.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// othersHeldItSince() speaks of the time since this object last held the lock. The child's hold
// makes it true at the first successful try; a second try with nobody in between gives false.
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

// takeForeignChange() reports and clears in one step. The object's own noteWrite() must not count
// as news, nor may it swallow a foreign write noted earlier.
TEST_F(HubLockTest, AWriteByAnotherProgramIsSeenOnceAndOwnWritesNever) {
    HubLock mine(kNode);
    EXPECT_FALSE(mine.takeForeignChange());
    mine.lock();
    mine.noteWrite();
    mine.unlock();
    EXPECT_FALSE(mine.takeForeignChange());

    // The temporary is released in the same statement, so the child has written and ended before
    // the next line looks.
    OtherProgram([] {
        HubLock theirs(kNode);
        for (int k = 0; k < 3; ++k) {
            theirs.lock();
            theirs.noteWrite();
            theirs.unlock();
        }
    }).release();
    // Three foreign writes add up to one piece of news: the first call returns true, the second
    // false.
    EXPECT_TRUE(mine.takeForeignChange());
    EXPECT_FALSE(mine.takeForeignChange());

    // Their write between two of mine is not hidden by mine.
    OtherProgram([] {
        HubLock theirs(kNode);
        theirs.lock();
        theirs.noteWrite();
        theirs.unlock();
    }).release();
    // The own write comes after the foreign one and before the question. Merely remembering the
    // newest state at each own write would lose the foreign change here.
    mine.lock();
    mine.noteWrite();
    mine.unlock();
    EXPECT_TRUE(mine.takeForeignChange());
}

// Such a lock is not valid, yet try_lock() succeeds, so callers can use it without a special case.
TEST_F(HubLockTest, NodesOutsideTheFileSystemShareNothing) {
    HubLock scripted("scripted:hub");
    EXPECT_FALSE(scripted.valid());
    EXPECT_TRUE(scripted.try_lock());
    scripted.unlock();
    EXPECT_FALSE(scripted.takeForeignChange());
    // Passes when the folder is missing or empty: no lock file was made for the scripted node.
    EXPECT_FALSE(fs::exists(dir_) && !fs::is_empty(dir_));
}

TEST_F(HubLockTest, TheUpdateModeExcludesTheOtherProgramAndNamesItsHolder) {
    EXPECT_FALSE(otherProgramUpdating());
    EXPECT_EQ(updateOwner(), "");
    {
        OtherProgram other([] { static UpdateMode mode; });
        EXPECT_TRUE(otherProgramUpdating());
        // The owner's text must hold the child's own number: for a child with pid 1234 it contains
        // "(pid 1234)".
        EXPECT_NE(updateOwner().find("(pid " + std::to_string(other.pid()) + ")"),
                  std::string::npos)
            << updateOwner();
        // Constructing the mode while another program has it comes back at once without ownership,
        // so a caller has to ask owned() before it updates.
        UpdateMode mine;
        EXPECT_FALSE(mine.owned());
    }
    EXPECT_FALSE(otherProgramUpdating());
    UpdateMode mine;
    EXPECT_TRUE(mine.owned());
    EXPECT_FALSE(otherProgramUpdating());  // its own update is not another's
}

// A true result from monitorCycle means there is news. The cycle that first meets the update
// closes the hub and returns true; the ones after it return false until the update ends.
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
        // Counted after the closing cycle, so the five that follow must neither list the
        // interfaces nor write to the hub.
        const int lists = link->lists();
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(monitorCycle(vorn, handoff));
        EXPECT_EQ(link->lists(), lists);
        EXPECT_EQ(link->written().size(), written);
    }
    // The child ended with the block, and a single cycle is enough to open the hub again.
    EXPECT_TRUE(monitorCycle(vorn, handoff));
    EXPECT_FALSE(handoff.other_updating);
    EXPECT_EQ(vorn.opened, 1);
}

TEST_F(HubLockTest, AnEditFindingAnotherProgramsExchangeIsQueuedAndSentByTheMonitor) {
    ConnectedHub hub;
    ASSERT_EQ(vorn.opened, 1);
    const std::shared_ptr<ScriptedLink>& link = hub.link;
    MonitorHandoff& handoff = hub.handoff;
    // The full read has already written its requests, so later checks count from here.
    const std::size_t before = link->written().size();
    // With this on, an edit that finds the hub taken is put in a queue instead of waiting for the
    // lock.
    vorn.queueWhenBusy(true);
    {
        OtherProgram other([] {
            static HubLock theirs(kNode);
            theirs.lock();
        });
        const auto start = std::chrono::steady_clock::now();
        // True means accepted, not sent: the edit sits in the queue and the count of written
        // reports stays the same.
        EXPECT_TRUE(vorn.SetCar(4));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 16ms);
        EXPECT_TRUE(vorn.hasQueued());
        EXPECT_EQ(link->written().size(), before);
    }
    // The other program is gone, so this cycle finds the lock free and sends what was queued.
    monitorCycle(vorn, handoff);
    vorn.queueWhenBusy(false);
    EXPECT_FALSE(vorn.hasQueued());
    const std::vector<HidData_t> w = link->writtenRecords();
    ASSERT_EQ(w.size(), before + 1);
    // The two fours are different things: 4 is the command SetCar sends, and also the value passed
    // to it. SetCar(5) in a later test goes out as command 4 too.
    EXPECT_EQ(w.back().command, 4);
    EXPECT_EQ(w.back().data[0], 4);
}

TEST_F(HubLockTest, AfterAnotherProgramWroteTheMonitorReadsTheHubAgainWithinASecond) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    std::uint8_t car = 1;
    // Captures car by reference, so setting it to 6 later changes what the hub answers from then
    // on.
    link->responder = [&car](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command, {car})};
    };
    LinkGuard guard(link);
    MonitorHandoff handoff;
    monitorCycle(vorn, handoff);
    ASSERT_TRUE(handoff.takeConnection(flash));
    ASSERT_EQ(flash.car, 1);
    vorn.SetCar(1);  // its own write is no news
    // Thirty cycles with 10 ms pauses cover at least 300 ms, time enough for a mistaken refresh
    // after the own write to show.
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
        // The cycle stands left of the || so that it still runs once posted is true. The other way
        // round, the loop would stop driving the monitor.
        posted = monitorCycle(vorn, handoff) || posted;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(handoff.refreshed);
    EXPECT_TRUE(posted);
    // The fresh read waits in the hand-off: the image is the window thread's until it
    // takes it over.
    EXPECT_EQ(flash.car, 1);
    SVorn_Flash fresh{};
    // Taking the refresh hands it over and clears it, which is why the second call returns false.
    ASSERT_TRUE(handoff.takeRefresh(fresh));
    EXPECT_EQ(fresh.car, 6);
    EXPECT_FALSE(handoff.takeRefresh(fresh));
}

// The lock file of a hub node, as the programs name it.
fs::path hubLockFile(const fs::path& dir) {
    // rfind with position 0 is a prefix test, so "firmware-update.lock" is passed over. With no
    // match the result is an empty path, which the caller checks for.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("hub-", 0) == 0) return e.path();
    return {};
}

// A file that cannot be opened gives an empty string, which differs from the text the tests expect
// in the victim.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct Planted {
    const char* label;
    // Puts something other than a regular file at path (victim: a file of the user's).
    std::function<void(const fs::path& path, const fs::path& victim)> plant;
    // A part of the message that the refusal must contain.
    const char* why;
};

// An ordinary one-way open of a FIFO can wait for its other end, and opening a link for writing
// would reach the victim. Both must be noticed, not followed.
const Planted kPlanted[] = {
    {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "is a FIFO"},
    {"a symbolic link to a file of the user's",
     [](const fs::path& p, const fs::path& victim) { fs::create_symlink(victim, p); },
     "is a symbolic link"},
    {"a folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); },
     "is a folder"},
};

TEST_F(HubLockTest, SomethingPlantedAtTheHubsLockLeavesTheHubAloneAndSaysWhy) {
    auto link = std::make_shared<ScriptedLink>();
    link->responder = answerReads;  // a hub that answers its full read
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    { HubLock made(kNode); }  // the lock's file name
    const fs::path lockFile = hubLockFile(dir_);
    ASSERT_FALSE(lockFile.empty());
    const fs::path victim = dir_.parent_path() / ("vorn-victim-" + std::to_string(getpid()));
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.label);
        std::ofstream(victim) << "the user's own";
        // The regular file, left from the first lock or from the end of the previous round, must
        // go first, or the planting would fail because the name exists.
        fs::remove(lockFile);
        c.plant(lockFile, victim);
        LinkGuard guard(link);
        MonitorHandoff handoff;
        const std::size_t written = link->written().size();
        EXPECT_TRUE(monitorCycle(vorn, handoff));  // news: the window says why
        EXPECT_EQ(vorn.opened, 0);
        EXPECT_NE(handoff.lockProblem().find(c.why), std::string::npos) << handoff.lockProblem();
        EXPECT_NE(handoff.lockProblem().find(lockFile.string()), std::string::npos);
        EXPECT_EQ(vorn.lockProblem(), handoff.lockProblem());
        EXPECT_FALSE(vorn.GetVornHandle());
        EXPECT_FALSE(vorn.SetCar(3));
        EXPECT_EQ(link->written().size(), written);
        EXPECT_EQ(contentOf(victim), "the user's own");

        // Mended: the next search takes the hub, and the line goes.
        fs::remove(lockFile);
        EXPECT_TRUE(monitorCycle(vorn, handoff));
        EXPECT_EQ(vorn.opened, 1);
        EXPECT_EQ(handoff.lockProblem(), "");
        // vorn is shared by all rounds, so its connection is cleared before the next one starts
        // its search.
        vorn.reset();
    }
    fs::remove(victim);
}

// Here the hub is connected before anything is planted, so the monitor has to let go of an open
// hub, not merely decline to open one.
TEST_F(HubLockTest, SomethingPlantedAtTheUpdateLockStopsUpdatesAndLeavesTheHubAlone) {
    auto link = std::make_shared<ScriptedLink>();
    link->responder = answerReads;  // a hub that answers its full read
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    const fs::path lockFile = dir_ / "firmware-update.lock";
    const fs::path victim = dir_.parent_path() / ("vorn-victim-" + std::to_string(getpid()));
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.label);
        std::ofstream(victim) << "the user's own";
        LinkGuard guard(link);
        MonitorHandoff handoff;
        ASSERT_TRUE(monitorCycle(vorn, handoff));
        ASSERT_EQ(vorn.opened, 1);
        const std::size_t written = link->written().size();
        fs::create_directories(dir_);
        c.plant(lockFile, victim);

        const UpdateLockState state = checkUpdateLock();
        // The two answers differ on purpose: the state blames no other program and gives a
        // problem, while the plain yes-or-no question below answers yes, so its callers hold back.
        EXPECT_FALSE(state.otherUpdating);
        EXPECT_NE(state.problem.find(c.why), std::string::npos) << state.problem;
        EXPECT_TRUE(otherProgramUpdating());  // whoever only asks that leaves the hub alone
        {
            const UpdateMode mode;
            EXPECT_FALSE(mode.owned());
            EXPECT_NE(mode.error().find(c.why), std::string::npos) << mode.error();
        }
        EXPECT_EQ(contentOf(victim), "the user's own");  // not truncated through the link

        EXPECT_TRUE(monitorCycle(vorn, handoff));
        EXPECT_EQ(vorn.opened, 0);
        // The hand-off keeps the two reasons apart: no other program is updating, and the lock's
        // problem carries the same text as checkUpdateLock().
        EXPECT_FALSE(handoff.other_updating);
        EXPECT_EQ(handoff.lockProblem(), state.problem);
        EXPECT_EQ(link->written().size(), written);

        fs::remove(lockFile);
        EXPECT_TRUE(monitorCycle(vorn, handoff));
        EXPECT_EQ(vorn.opened, 1);
        EXPECT_EQ(handoff.lockProblem(), "");
        vorn.reset();
    }
    fs::remove(victim);
}

// The runtime folder itself: another user's (made first, where the fallback folder would be),
// one others may write to, and, for a user without root's rights, one it may not write to.
TEST_F(HubLockTest, ARuntimeFolderThatIsNotTheUsersAloneIsRefused) {
    struct Case {
        const char* label;
        std::function<bool(const fs::path&)> make;  // false: not possible here
        const char* why;
    };
    const Case cases[] = {
        {"another user's",
         [](const fs::path& d) {
             // Giving a folder away needs root, while the read-only case needs a user who is not
             // root. A run therefore skips one of the two.
             if (geteuid() != 0) return false;
             fs::create_directories(d);
             fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
             return chown(d.c_str(), 65534, 65534) == 0;
         },
         "belongs to user 65534"},
        {"writable by others",
         [](const fs::path& d) {
             fs::create_directories(d);
             // Set explicitly because the process's umask may have removed the write bits when the
             // folder was created.
             fs::permissions(d, fs::perms(0777), fs::perm_options::replace);
             return true;
         },
         "may be written by other users"},
        {"read-only",
         [](const fs::path& d) {
             if (geteuid() == 0) return false;  // root writes anyway
             fs::create_directories(d);
             fs::permissions(d, fs::perms(0500), fs::perm_options::replace);
             return true;
         },
         "Permission denied"},
        {"a symbolic link to a private folder",
         [](const fs::path& d) {
             // The target is private and the user's own, so the link is the one thing left to
             // object to.
             const fs::path real = d.string() + "-real";
             fs::create_directories(real);
             fs::permissions(real, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(real, d);
             return true;
         },
         "is a symbolic link"},
    };
    // The fallback folder, as with XDG_RUNTIME_DIR unset: under TMPDIR.
    const fs::path tmp = dir_.string() + "-tmp";
    fs::create_directories(tmp);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. The old pointer is afterwards
    // compared with null and not read.
    const std::string keptTmp = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    const fs::path fallback = runtimeDir();
    // For user 1000 this is the folder vorn-hub-1000 under TMPDIR.
    EXPECT_EQ(fallback, tmp / ("vorn-hub-" + std::to_string(getuid())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ec;
        // remove_all on a link takes the link alone, so the folder behind it needs its own call.
        // The error code keeps a failed removal from throwing.
        fs::remove_all(fallback, ec);
        fs::remove_all(fallback.string() + "-real", ec);
        if (!c.make(fallback)) continue;
        const HubLock lock(kNode);
        EXPECT_FALSE(lock.valid());
        EXPECT_NE(lock.error().find(c.why), std::string::npos) << lock.error();
        EXPECT_NE(lock.error().find(fallback.string()), std::string::npos) << lock.error();
        const UpdateMode mode;
        EXPECT_FALSE(mode.owned());
        EXPECT_NE(checkUpdateLock().problem, "");
        fs::permissions(fallback, fs::perms::owner_all, fs::perm_options::replace, ec);
        EXPECT_TRUE(fs::is_empty(fallback, ec) || fs::is_symlink(fallback)) << "nothing made in it";
    }
    std::error_code ec;
    fs::remove_all(fallback, ec);
    fs::remove_all(fallback.string() + "-real", ec);
    fs::remove_all(tmp, ec);
    // An unset variable and an empty one are different, so TMPDIR is removed again if it was not
    // there before.
    if (oldTmp != nullptr) {
        setenv("TMPDIR", keptTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // A missing fallback folder is made for this user alone.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    const HubLock made(kNode);
    EXPECT_TRUE(made.valid()) << made.error();
    struct stat st {};
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 is full access for the
    // owner and none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The thread asks for value 2 before the holder sends 3, yet the hub gets 1, 3, 2: the hold covers
// the whole block, while the holder's own calls pass through.
TEST_F(HubLockTest, AHoldKeepsOtherThreadsAndProgramsOutForItsWholeExchange) {
    ConnectedHub hub;
    ASSERT_EQ(vorn.opened, 1);
    const std::shared_ptr<ScriptedLink>& link = hub.link;
    const std::size_t before = link->written().size();
    std::atomic<bool> otherSent{false};
    std::thread other;
    {
        const CVorn::Hold hold(vorn);
        vorn.SetCar(1);
        other = std::thread([&otherSent] {
            vorn.SetCar(2);
            otherSent = true;
        });
        // Another program cannot take the hub either.
        OtherProgram([] {
            HubLock theirs(kNode);
            if (theirs.try_lock()) _exit(4);
        }).release();
        std::this_thread::sleep_for(50ms);  // time for the other thread to try
        EXPECT_FALSE(otherSent);
        vorn.SetCar(3);
    }
    // Joined after the block because the thread waits for the hold to end; joining inside it would
    // wait forever.
    other.join();
    const std::vector<HidData_t> w = link->writtenRecords();
    ASSERT_EQ(w.size(), before + 3);
    EXPECT_EQ(w[before].data[0], 1);
    EXPECT_EQ(w[before + 1].data[0], 3);
    EXPECT_EQ(w[before + 2].data[0], 2);
}

TEST_F(HubLockTest, TheFullReadIsOneExchangeThatNoOtherRequestEntersHalfway) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{kNode, 0x1818, 0x0001, 0x0400}};
    link->responder = [](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command)};
    };
    // In the first read exchange another thread makes a write and waits for the hub.
    std::thread other;
    link->beforeRead = [&] {
        // Starts the thread once, when exactly one request has been written, which puts the
        // competing write in the middle of the full read.
        if (other.joinable() || link->writtenRecords().size() != 1) return;
        other = std::thread([] { vorn.SetCar(7); });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Holds the read up until the write is really waiting, or for ten seconds at most. Without
        // this the thread might start too late to compete.
        while (!vorn.hasQueued() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    LinkGuard guard(link);
    MonitorHandoff handoff;
    ASSERT_TRUE(monitorCycle(vorn, handoff));
    link->beforeRead = nullptr;
    // Proves that the hook fired; joining a thread that was never started would throw.
    ASSERT_TRUE(other.joinable());
    other.join();
    ASSERT_TRUE(handoff.data_ready);
    const std::vector<HidData_t> w = link->writtenRecords();
    // Eight read requests and the one write make nine, so the write has index 8.
    ASSERT_EQ(w.size(), 9u);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(w[k].type, kTypeRead) << "request " << k;
    EXPECT_EQ(w[8].type, kTypeWrite);  // the write after the whole read
    EXPECT_EQ(w[8].data[0], 7);
}

TEST_F(HubLockTest, ALoadFromTheWindowThreadWhileAnotherProgramHoldsTheHubWaitsForNothing) {
    ConnectedHub hub;
    ASSERT_EQ(vorn.opened, 1);
    const std::shared_ptr<ScriptedLink>& link = hub.link;
    MonitorHandoff& handoff = hub.handoff;
    const std::size_t before = link->written().size();
    vorn.queueWhenBusy(true);
    {
        OtherProgram other([] {
            static HubLock theirs(kNode);
            theirs.lock();
        });
        const auto start = std::chrono::steady_clock::now();
        // Loading everything is queued like a single edit: it returns true at once and nothing
        // reaches the hub while the other program holds it.
        EXPECT_TRUE(vorn.SetAll());
        vorn.SetCar(5);  // an edit right after it follows it
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30ms);
        EXPECT_EQ(link->written().size(), before);
    }
    monitorCycle(vorn, handoff);
    vorn.queueWhenBusy(false);
    EXPECT_FALSE(vorn.hasQueued());
    const std::vector<HidData_t> w = link->writtenRecords();
    // SetAll accounts for 43 records, at before to before + 42, and the edit is the 44th. The
    // queue keeps the order of the calls, so the edit's value is the one that lasts.
    ASSERT_EQ(w.size(), before + 44);
    EXPECT_EQ(w[before].command, 3);       // brightness first
    EXPECT_EQ(w[before + 42].command, 5);  // the name last
    EXPECT_EQ(w[before + 43].command, 4);  // then the edit
}
}  // namespace
