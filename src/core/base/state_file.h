#pragma once
// Files that must survive a crash and whose content goes to the hub: the configuration the
// watcher puts back, a Load the hub's going away cut short. Each carries a magic, a version,
// its payload's length and a CRC-32, so a file cut short, rewritten by something else or
// never one of ours is told apart from a good one. A file that fails is set aside (renamed
// beside itself) and never used: a wrong image sent to the hub would replace the user's
// configuration with garbage.
//
// Layout, little-endian: magic (4 bytes), version u32, payload length u32, CRC-32 u32 of the
// 12 bytes before it and the payload, then the payload.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace statefile {

constexpr std::size_t kHeaderSize = 16;

struct Kind {
    char magic[4];
    std::uint32_t version;
    std::size_t length;  // the payload's only accepted length
};

enum class Status {
    Missing,  // no file: nothing kept
    Ok,       // payload holds the verified content
    Bad,      // there is something, but not a good file of this kind (reason says why)
};

struct ReadResult {
    Status status = Status::Missing;
    std::string payload;
    std::string reason;
};

// Reads path without following a symbolic link and without blocking on a FIFO or a device;
// only a regular file of exactly the kind's size, magic, version, length and checksum is Ok.
ReadResult read(const std::filesystem::path& path, const Kind& kind);

// Replaces path with a file of the kind holding payload (which must have the kind's
// length): written to a temporary file in the same folder, flushed to the disk, renamed
// over path, and the folder flushed too, so a crash leaves the old file or the new one,
// whole. The folder is created (mode 0700) when it is missing. Returns false, with path as
// it was, when any step fails; error then says which and why.
bool write(const std::filesystem::path& path, const Kind& kind, const void* payload,
           std::size_t length, std::string& error);

// Renames whatever is at path (a file, a FIFO, a folder, a link) to
// "<name>.bad-<UTC time>" beside it, and logs it with why. Returns the new path, or an empty
// one when it could not be renamed (logged too).
std::filesystem::path setAside(const std::filesystem::path& path, const std::string& why);

// Removes path (not what a link points to); true when it is gone or was never there.
bool remove(const std::filesystem::path& path);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it) of the bytes, continuing from crc.
std::uint32_t crc32(const void* bytes, std::size_t length, std::uint32_t crc = 0);

}  // namespace statefile
