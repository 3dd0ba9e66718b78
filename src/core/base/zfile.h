#pragma once
// Raw block files: the catalogue's car folders, the presets and the colour slots.

#include <cstddef>
#include <filesystem>

// With read true, reads up to length bytes of the file into head; with read false,
// replaces the file with length bytes from head. Reports nothing to its caller, as the
// callers expect (a failure is logged with its reason); a write goes through a temporary
// file, so a failed write leaves the old file whole.
void zFile(const std::filesystem::path& path, void* head, std::size_t length, bool read);

// Reads up to length bytes; returns how many were read (0 when the file cannot be opened).
// A file that exists but cannot be read is logged with the reason.
std::size_t readBlock(const std::filesystem::path& path, void* head, std::size_t length);

// Writes the block to a temporary file in the same folder, then renames it over path.
// Returns false, with path untouched, when any step fails; the step and its reason are
// logged.
bool replaceFile(const std::filesystem::path& path, const void* head, std::size_t length);
