/*
 * Coordinates access to hubs and firmware updates between programs through flock on small files in
 * the runtime folder. A HubLock keeps its node's file open; taking the lock compares the holder
 * stored there with its own token, and noteWrite, called with the lock held, raises a counter that
 * takeForeignChange compares with the value last known. UpdateMode keeps a second file locked for
 * its lifetime and writes its owner's name into it, which checkUpdateLock reads when its probe
 * finds the lock taken.
 */
#include "core/device/hub_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/private_files.h"

// Read and written as raw bytes at offset 0, so all programs sharing the file must agree on this
// layout.
struct HubLock::Shared {
    std::uint64_t generation = 0;
    std::uint64_t holder = 0;  // token of the last opener that held the lock
};

namespace {

constexpr const char* kUpdateFile = "firmware-update.lock";
constexpr std::size_t kMaxName = 120;

std::atomic<std::uint64_t> g_openers{0};
// flock belongs to the open file, not the process: a second open here would find this program's
// own update lock busy. The count is therefore looked at before the file.
std::atomic<int> g_update_owned{0};  // this program's own UpdateModes

// A file name for a node path: "/dev/hidraw3" -> "hub-_dev_hidraw3.lock".
std::string lockName(const std::string& node) {
    std::string name;
    for (char c : node) name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
    // A long name keeps its last 60 characters; the hash of the whole node tells apart nodes with
    // the same ending.
    if (name.size() > kMaxName) {
        name = name.substr(name.size() - kMaxName / 2) + "_" +
               std::to_string(std::hash<std::string>{}(node));
    }
    return "hub-" + name + ".lock";
}

// With O_CREAT the runtime folder is made (0700) when missing.
PrivateFile openLockFile(const std::string& name, int flags) {
    return openPrivateFile(runtimeDir(), name, flags);
}

bool flockRetry(int fd, int op) {
    int r;
    do {
        r = flock(fd, op);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

}  // namespace

// The token has the pid in its upper half and a running number in the lower: pid 5, first opener,
// gives 5 * 2^32 + 1. It is never 0, which in the file means no holder yet.
HubLock::HubLock(const std::string& node)
    : node_(node),
      token_((static_cast<std::uint64_t>(getpid()) << 32) | (++g_openers & 0xFFFFFFFFu)) {
    // Only a node in the file system can be reached by another program (test links and the
    // in-process hub cannot).
    shared_ = !node.empty() && node.front() == '/';
    if (!shared_) return;
    PrivateFile file = openLockFile(lockName(node), O_RDWR | O_CREAT);
    if (!file.valid()) {
        error_ = file.error();
        vlog::info("lock of the hub at %s: %s", node.c_str(), error_.c_str());
        return;
    }
    fd_ = file.release();
    Shared s;
    // Changes made before this opening don't count as foreign.
    if (fd_ >= 0 && readShared(s)) known_generation_ = s.generation;
}

HubLock::~HubLock() {
    if (fd_ >= 0) close(fd_);
}

// False only when pread fails; an empty or short file reads as zeros and counts as success.
bool HubLock::readShared(Shared& s) const {
    s = Shared{};
    const ssize_t n = pread(fd_, &s, sizeof s, 0);
    if (n == static_cast<ssize_t>(sizeof s)) return true;
    s = Shared{};  // a new (empty) file
    return n >= 0;
}

void HubLock::writeShared(const Shared& s) {
    if (pwrite(fd_, &s, sizeof s, 0) != static_cast<ssize_t>(sizeof s))
        vlog::info("lock of %s: write failed: %s", node_.c_str(), vlog::errnoText(errno).c_str());
}

void HubLock::lock() {
    if (fd_ < 0) return;
    if (!flockRetry(fd_, LOCK_EX)) {
        vlog::info("lock of %s: %s", node_.c_str(), vlog::errnoText(errno).c_str());
        return;
    }
    taken();
}

bool HubLock::try_lock() {
    // Without a descriptor there is nothing to take, so true proves no exclusion here; shared()
    // and valid() tell the cases apart.
    if (fd_ < 0) return true;
    if (!flockRetry(fd_, LOCK_EX | LOCK_NB)) return false;
    taken();
    return true;
}

// Runs under the flock. unlock() leaves the holder in the file, so retaking the lock with nobody
// in between finds its own token and writes nothing.
void HubLock::taken() {
    Shared s;
    readShared(s);
    others_held_ = s.holder != 0 && s.holder != token_;
    if (s.holder != token_) {
        s.holder = token_;
        writeShared(s);
    }
}

void HubLock::unlock() {
    if (fd_ >= 0) flockRetry(fd_, LOCK_UN);
}

void HubLock::noteWrite() {
    if (fd_ < 0) return;
    Shared s;
    readShared(s);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // Must come before known_generation_ moves on. With 4 known and 6 in the file, both become
        // 7 and the numbers match again; only foreign_ still tells of the other program's writes.
        if (s.generation != known_generation_) foreign_ = true;
        known_generation_ = s.generation + 1;
    }
    ++s.generation;
    s.holder = token_;
    writeShared(s);
}

// Takes no flock, so it doesn't wait for an exchange in progress. Several foreign writes between
// two calls give a single true.
bool HubLock::takeForeignChange() {
    if (fd_ < 0) return false;
    Shared s;
    if (!readShared(s)) return false;
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (s.generation != known_generation_) {
        known_generation_ = s.generation;
        foreign_ = true;
    }
    const bool changed = foreign_;
    foreign_ = false;
    return changed;
}

// Threads sharing one HubLock share its descriptor, so flock does not keep them apart from each
// other. The map holds weak pointers: the file closes with the last user, and a later call opens
// it anew with a new token.
std::shared_ptr<HubLock> hubLockFor(const std::string& node) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<HubLock>> locks;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<HubLock> existing = locks[node].lock();
    if (!existing) {
        existing = std::make_shared<HubLock>(node);
        locks[node] = existing;
    }
    return existing;
}

UpdateMode::UpdateMode() {
    PrivateFile file = openLockFile(kUpdateFile, O_RDWR | O_CREAT);
    if (!file.valid()) {
        // Updating without it would let another program's update run into this one.
        error_ = file.error();
        vlog::info("firmware update refused: %s", error_.c_str());
        return;
    }
    fd_ = file.release();
    // The file is not truncated before the lock is won, so a refused attempt leaves the owner's
    // name readable.
    if (!flockRetry(fd_, LOCK_EX | LOCK_NB)) {
        vlog::info("firmware update refused: %s updates", updateOwner().c_str());
        return;
    }
    owned_ = true;
    ++g_update_owned;
    const std::string who =
        std::string(program_invocation_short_name) + " (pid " + std::to_string(getpid()) + ")";
    // Emptied first, or a shorter name would keep the tail of a longer one. A failure costs only
    // the name; the lock is held all the same.
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, who.data(), who.size(), 0) < 0)
        vlog::info("firmware update mode: %s", vlog::errnoText(errno).c_str());
}

UpdateMode::~UpdateMode() {
    if (owned_) --g_update_owned;
    if (fd_ < 0) return;
    // Cleared while the lock is still held, so the name of a next owner can't be erased.
    if (owned_ && ftruncate(fd_, 0) != 0)
        vlog::debug("firmware update mode: %s", vlog::errnoText(errno).c_str());
    close(fd_);  // releases the lock
}

UpdateLockState checkUpdateLock() {
    UpdateLockState state;
    if (g_update_owned > 0) return state;
    PrivateFile file = openLockFile(kUpdateFile, O_RDONLY);
    if (!file.valid()) {
        // Nobody has updated yet (no folder or no file): nothing to wait for.
        if (!file.missing()) state.problem = file.error();
        return state;
    }
    // A shared lock lets several programs probe at once without taking each other for an updater.
    if (flockRetry(file.fd(), LOCK_SH | LOCK_NB)) {
        flockRetry(file.fd(), LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        state.otherUpdating = true;
        char text[256];
        const ssize_t n = pread(file.fd(), text, sizeof text - 1, 0);
        // The file can be empty for a moment, between the owner's taking the lock and writing its
        // name.
        state.owner = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "another program";
    } else {
        state.problem = "firmware update lock: " + vlog::errnoText(errno);
    }
    return state;
}

bool otherProgramUpdating() {
    const UpdateLockState state = checkUpdateLock();
    return state.otherUpdating || !state.problem.empty();
}

std::string updateOwner() {
    // checkUpdateLock() leaves the owner empty during this program's own update, so the name is
    // built here.
    if (g_update_owned > 0) {
        return std::string(program_invocation_short_name) + " (pid " + std::to_string(getpid()) +
               ")";
    }
    return checkUpdateLock().owner;
}
