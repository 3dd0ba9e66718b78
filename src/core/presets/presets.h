#pragma once
// The preset store: one folder per car, one file per preset, named by the preset and
// holding image bytes 118..234 byte for byte (kPresetSize, no header).
//
// Names are bytes in the narrow encoding (UTF-8). A name only ever becomes a file directly
// inside the car's folder: names that could not (see presetFileName) touch no file.
// Hidden entries, which include the temporaries of a save in progress, are not presets.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device/flash.h"

// The longest prefix of text, at most maxBytes long, that ends on a UTF-8 character
// boundary. Bytes that are not UTF-8 count as characters of their own.
std::size_t utf8Prefix(std::string_view text, std::size_t maxBytes);

// Length of the well-formed UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// The configuration name as shown: the bytes up to the first zero, at most kNameSize.
std::string configName(const SVorn_Flash& image);

// The name a New stores: at most kNameSize bytes of text, zero bytes after.
void setConfigName(SVorn_Flash& image, std::string_view text);

// The name a Load stores: at most kNameSize - 1 bytes of the preset's name, a carriage
// return right after them, zero bytes after that.
void setLoadedName(SVorn_Flash& image, std::string_view presetName);

// The name the name dialog refuses besides an empty one (it stands for the default settings).
constexpr const char* kReservedPresetName = "\u9ed8\u8ba4\u8bbe\u7f6e";

// name without any carriage return or line feed.
std::string withoutLineBreaks(std::string_view name);

// The file name that stands for a preset name: the name without line breaks, or nothing
// when that cannot be a visible file of its own in the folder: empty or only spaces, ".",
// "..", a leading '.', a slash, a backslash, a NUL byte, or longer than a file name may be.
std::optional<std::string> presetFileName(std::string_view name);

// The presets in folder, in the order the directory lists them: plain files (not links,
// not folders) with visible names that presetFileName keeps as they are and that are
// valid UTF-8. Empty when the folder is missing or unreadable.
std::vector<std::string> listPresets(const std::filesystem::path& folder);

// Reads the preset into the image from byte kPresetOffset on, at most kPresetSize bytes,
// and returns how many it read; bytes beyond a short file keep their values. Nothing when
// the name is refused or the file cannot be opened (the image is then untouched).
std::optional<std::size_t> readPreset(const std::filesystem::path& folder, std::string_view name,
                                      SVorn_Flash& image);

// Writes image bytes kPresetOffset.. to the preset, through a temporary file renamed over
// the old one, so a failed save leaves the old preset whole. A missing car folder is
// created (its parent must exist). False when nothing was written.
bool writePreset(const std::filesystem::path& folder, std::string_view name,
                 const SVorn_Flash& image);

// Gives the preset another name; never replaces a preset that has that name already
// (EEXIST). False when either name is refused or nothing was renamed.
bool renamePreset(const std::filesystem::path& folder, std::string_view from, std::string_view to);

// Deletes the preset's file. False when the name is refused or nothing was deleted.
//
// On failure readPreset, writePreset, renamePreset and deletePreset leave the reason in errno
// (EINVAL for a refused name, ENOENT for a preset that is not there).
bool deletePreset(const std::filesystem::path& folder, std::string_view name);
