#pragma once
// A car's name becomes a file name ("<name>.json") and a folder name in the files folder,
// so it must stay one plain component of that folder.

#include <cstddef>
#include <string_view>

// Longest file-name component on the file systems in use, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The longest car name that still makes a file name with ".json".
inline constexpr std::size_t kMaxCarNameBytes = kMaxFileNameBytes - 5;

// False for an empty name, "." or "..", a name holding a slash, backslash, drive colon or
// NUL, a name too long for a file name, and the names of the catalogue's own files.
bool isValidCarName(std::string_view name);
