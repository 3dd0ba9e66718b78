#pragma once
// What the programs of one user (the window, vorn-hub) share about a hub, through files in
// runtimeDir():
//
//  - hub-<node>.lock, one per hub node. Held (flock, exclusive) for each read exchange, from
//    its request to its response, and for each write request, so that a response is never
//    taken by the program that did not ask and no request lands inside another program's
//    exchange. Inside one program CVorn's request lock takes it; nothing else should.
//    The file also holds the change generation: the writer of a request bumps it, and the
//    other programs see that the hub changed under them (takeForeignChange) and read it again.
//  - firmware-update.lock: held for the whole of a firmware update (UpdateMode). While one
//    program holds it the others leave every hub alone: no search, no request
//    (otherProgramUpdating), and updateOwner() says who updates.
//
// Locks are released by the kernel when a program ends, also when it crashes. Without a
// usable runtime folder, and for a node that is not a path in the file system (test links,
// the in-process hub), the locks degrade to nothing (valid() false): the program still
// works, only without the protection across programs.
//
// The command-line tool: before talking to a hub, otherProgramUpdating() tells whether to
// stop ("hub busy", with updateOwner()); its requests through CVorn (from a thread not set by
// queueWhenBusy) then wait for the window's exchange in progress, and its writes make the window
// re-read.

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

    bool valid() const { return fd_ >= 0; }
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
// another program holds it already (then this one must not update: say updateOwner()).
class UpdateMode {
  public:
    UpdateMode();
    ~UpdateMode();
    UpdateMode(const UpdateMode&) = delete;
    UpdateMode& operator=(const UpdateMode&) = delete;
    bool owned() const { return owned_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
};

// Another program runs a firmware update now: leave the hub alone. Never true for this
// program's own update.
bool otherProgramUpdating();
// Who holds the update mode, as "<program> (pid N)"; empty when nobody does.
std::string updateOwner();
