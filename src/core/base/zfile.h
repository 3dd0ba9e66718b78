#pragma once
// Raw block files: the catalogue's car folders, the presets and the colour slots.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// With read true, reads up to length bytes of the file into head; with read false,
// replaces the file with length bytes from head. Reports nothing to its caller, as the
// callers expect (a failure is logged with its reason); a write goes through a temporary
// file, so a failed write leaves the old file whole.
void zFile(const std::filesystem::path& path, void* head, std::size_t length, bool read);

// Reads up to length bytes; returns how many were read. A file that cannot be opened or is
// not a regular file reads as missing: 0 (logged with the reason). Never blocks on the open;
// a longer file is logged.
std::size_t readBlock(const std::filesystem::path& path, void* head, std::size_t length);

// The whole file when it is a regular file of at most limit bytes; nullopt otherwise (missing,
// a FIFO, a device, a folder, longer than limit, a read error). Never blocks on the open and
// never reads more than limit + 1 bytes, whatever the file claims; says why in the log.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit);

// Writes the block to a temporary file in the same folder, then renames it over path.
// Returns false, with path untouched, when any step fails; the step and its reason are
// logged.
bool replaceFile(const std::filesystem::path& path, const void* head, std::size_t length);

// The descriptor loops every file function here shares. readUpTo reads until length bytes or
// the end and returns how many, -1 on an error (errno says why); writeAll writes all bytes,
// false on an error (errno says why; ENOSPC for a write that took nothing).
long long readUpTo(int fd, void* head, std::size_t length);
bool writeAll(int fd, const void* bytes, std::size_t length);
