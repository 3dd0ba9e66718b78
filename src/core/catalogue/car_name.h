#pragma once
// A car's name becomes a file name ("<name>.json") and a folder name in the files folder,
// so it must stay one plain component of that folder.

#include <string_view>

// False for an empty name, "." or "..", a name holding a slash, backslash, drive colon or
// NUL, a name too long for a file name, and the names of the catalogue's own files.
bool isValidCarName(std::string_view name);
