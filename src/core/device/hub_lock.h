#pragma once
// What the programs of one user (the window, vorn-hub) share about a hub, through files in
// runtimeDir(), a folder of this user's alone (private_files.h: owner and mode checked, no
// symbolic link followed, nothing but regular files opened, never blocking in open()):
//
//  - hub-<node>.lock, one per hub node. Held (flock, exclusive) for a whole exchange with the
//    hub: a full read, a SetAll, one command of vorn-hub, a watcher's switch (CVorn::Hold),
//    and at least for each read exchange and each write request, so that a response is never
//    taken by the program that did not ask and no request lands inside another program's
//    exchange. Inside one program CVorn's request lock takes it; nothing else should.
//    The file also holds the change generation: the writer of a request bumps it, and the
//    other programs see that the hub changed under them (takeForeignChange) and read it again.
//  - firmware-update.lock: held for the whole of a firmware update (UpdateMode). While one
//    program holds it the others leave every hub alone: no search, no request
//    (otherProgramUpdating), and updateOwner() says who updates.
//
// Locks are released by the kernel when a program ends, also when it crashes. A lock that
// cannot be taken (no private runtime folder, something other than a regular file in the
// lock's place) is an error with its reason (error(), checkUpdateLock().problem): the
// programs then leave the hub alone and say why. Only a node that is not a path in the file
// system (test links, the in-process hub) has no lock at all (shared() false): no other
// program can reach it.
//
// The command-line tool: before talking to a hub, otherProgramUpdating() tells whether to
// stop ("hub busy", with updateOwner()); it then holds the hub for its whole command, waiting
// for the window's exchange in progress, and its writes make the window re-read.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class HubLock {
  public:
    // Opens (creating it if needed) the lock file of the hub at this node path.
    explicit HubLock(const std::string& node);
    ~HubLock();
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

    // The node is reachable by other programs, so its lock is needed.
    bool shared() const { return shared_; }
    // Open and usable; a shared lock that is not says why in error().
    bool valid() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& node() const { return node_; }

    // Exclusive across programs. lock() blocks; try_lock() never does. Not recursive: the
    // caller (CVorn's request lock) takes it once per outermost request.
    void lock();
    bool try_lock();
    void unlock();

    // While locked: another program held the lock since this one last did, so input
    // reports meant for it may be waiting in this program's queue.
    bool othersHeldItSince() const { return others_held_; }

    // While locked, after a write request went out: bumps the change generation.
    void noteWrite();

    // True once for each time another program has written to the hub since the last call
    // (or since this lock was opened). Cheap enough to call every monitor cycle.
    bool takeForeignChange();

  private:
    struct Shared;  // the file's layout
    bool readShared(Shared& s) const;
    void writeShared(const Shared& s);
    void taken();

    std::string node_;
    bool shared_ = false;
    std::string error_;
    int fd_ = -1;
    std::uint64_t token_;  // this opener's holder mark
    bool others_held_ = false;
    std::mutex state_mutex_;
    std::uint64_t known_generation_ = 0;  // under state_mutex_
    bool foreign_ = false;                // under state_mutex_
};

// The lock file of each node, shared by every user of it inside this program.
std::shared_ptr<HubLock> hubLockFor(const std::string& node);

// The exclusive firmware-update mode, held while the object lives. owned() is false when
// another program holds it already (then this one must not update: say updateOwner()), or
// when the lock cannot be taken (error() says why).
class UpdateMode {
  public:
    UpdateMode();
    ~UpdateMode();
    UpdateMode(const UpdateMode&) = delete;
    UpdateMode& operator=(const UpdateMode&) = delete;
    bool owned() const { return owned_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
    std::string error_;
};

// Whether another program updates the firmware now, or the update lock cannot be looked at
// (problem says why: the runtime folder is not this user's alone, something other than a
// regular file is in the lock's place). Never blocks.
struct UpdateLockState {
    bool otherUpdating = false;
    std::string owner;    // "<program> (pid N)" when another program updates
    std::string problem;  // empty when the lock could be looked at
};
UpdateLockState checkUpdateLock();

// Another program runs a firmware update now, or the update lock cannot be looked at: leave
// the hub alone. Never true for this program's own update.
bool otherProgramUpdating();
// Who holds the update mode, as "<program> (pid N)"; empty when nobody does.
std::string updateOwner();
