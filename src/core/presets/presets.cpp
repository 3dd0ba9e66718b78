/*
 * Maps preset names to files inside one car's folder and moves a fixed block of the image,
 * kPresetSize bytes from kPresetOffset, between memory and those files. Reading, writing, renaming
 * and deleting first put the name through isPresetName, so a name that presetFileName would refuse
 * or alter reaches no file. A failure comes back as false or an empty optional, with the reason in
 * errno. Nothing is kept between calls: the caller owns both the folder path and the image.
 */
#include "core/presets/presets.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/base/log.h"
#include "core/base/zfile.h"

namespace {

// The longest file name the Linux file systems take, in bytes.
constexpr std::size_t kMaxFileName = 255;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at text[i], or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    // The cast matters where char is signed: 0xC3 would otherwise compare as a negative number and
    // pass for ASCII.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t n = 0;
    // These bounds apply to the second byte alone; some lead bytes narrow them below. E0 80 80 is
    // refused because 0x80 is under the 0xA0 that E0 demands.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out, since they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, so a sequence cut off by the end of the text is never read
    // past it.
    if (i + n > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (!isContinuation(byte(k))) return 0;
    }
    return n;
}

// Stops at the first malformed sequence; an empty text counts as valid.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A name that stands for a file of its own in the folder, as it is.
bool isPresetName(std::string_view name) {
    // A name with a line break fails here: "a\nb" gives the file name "ab", which differs from
    // what was asked for.
    const std::optional<std::string> file = presetFileName(name);
    return file && *file == name;
}

// A failed call leaves its reason in errno, so the page can say why.
template <class T>
T refused(int error = EINVAL) {
    errno = error;
    return T{};
}

// symlink_status does not follow links, so a link to a regular file is refused too. A missing path
// or a failed query also gives false.
bool isPlainFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    return i < text.size() ? sequenceLength(text, i) : 0;
}

std::size_t utf8Prefix(std::string_view text, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        // A malformed byte has length 0 and is counted as 1, or the loop would never advance. With
        // "aé" (3 bytes) and maxBytes 2, the "a" fits, the two-byte "é" would end at 3, and the
        // result is 1.
        const std::size_t n = std::max<std::size_t>(sequenceLength(text, end), 1);
        if (end + n > maxBytes) break;
        end += n;
    }
    return end;
}

std::string configName(const SVorn_Flash& image) {
    const char* name = image.config_name;
    // A name may fill the whole field with no zero after it, so the search is bounded.
    return std::string(name, ::strnlen(name, kNameSize));
}

void setConfigName(SVorn_Flash& image, std::string_view text) {
    // Clears what a longer earlier name left behind. The text must not point into config_name, as
    // it would be wiped before the copy.
    std::memset(image.config_name, 0, kNameSize);
    std::memcpy(image.config_name, text.data(), utf8Prefix(text, kNameSize));
}

void setLoadedName(SVorn_Flash& image, std::string_view presetName) {
    std::memset(image.config_name, 0, kNameSize);
    // One byte is held back for the carriage return, so index n stays inside the field even for
    // the longest name.
    const std::size_t n = utf8Prefix(presetName, kNameSize - 1);
    std::memcpy(image.config_name, presetName.data(), n);
    image.config_name[n] = '\r';
}

std::string withoutLineBreaks(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

std::optional<std::string> presetFileName(std::string_view name) {
    std::string file = withoutLineBreaks(name);
    // The length is measured after line breaks are dropped, and the empty test must precede
    // front().
    if (file.empty() || file.size() > kMaxFileName || file.front() == '.') return std::nullopt;
    // A name of blanks shows as no name at all, in a list and on the hub.
    if (file.find_first_not_of(" \t\v\f") == std::string::npos) return std::nullopt;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (file.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
    return file;
}

std::vector<std::string> listPresets(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // An error while stepping ends the loop, and the names found so far are still returned.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so one entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != std::filesystem::file_type::regular) continue;
        std::string name = it->path().filename().string();
        if (isPresetName(name) && isUtf8(name)) names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::size_t> readPreset(const std::filesystem::path& folder, std::string_view name,
                                      SVorn_Flash& image) {
    if (folder.empty() || !isPresetName(name)) {
        vlog::info("preset \"%.*s\": not read, it cannot be a file of %s", int(name.size()),
                   name.data(), folder.empty() ? "a car folder" : folder.c_str());
        return refused<std::optional<std::size_t>>();
    }
    const std::filesystem::path file = folder / std::string(name);
    if (!isPlainFile(file)) {
        vlog::info("preset %s: not read, no plain file there", file.c_str());
        return refused<std::optional<std::size_t>>(ENOENT);
    }
    // Opened without blocking, so a file swapped for a FIFO since the check cannot hang it.
    errno = 0;
    const std::size_t n = readBlock(file, flashBytes(image) + kPresetOffset, kPresetSize);
    // An empty file also reads 0 bytes; errno, cleared before the call, tells it from a failure.
    if (n == 0 && errno != 0) return refused<std::optional<std::size_t>>(errno);
    return n;
}

bool writePreset(const std::filesystem::path& folder, std::string_view name,
                 const SVorn_Flash& image) {
    if (folder.empty() || !isPresetName(name)) {
        vlog::info("preset \"%.*s\": not saved, it cannot be a file of %s", int(name.size()),
                   name.data(), folder.empty() ? "a car folder" : folder.c_str());
        return refused<bool>();
    }
    std::error_code ec;
    // create_directory overwrites any code is_directory left for a missing folder, so the check
    // below sees the result of the last call made.
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directory(folder, ec);
    if (ec) {
        vlog::info("preset folder %s: %s", folder.c_str(), ec.message().c_str());
        return refused<bool>(ec.value());
    }
    return replaceFile(folder / std::string(name), flashBytes(image) + kPresetOffset, kPresetSize);
}

bool deletePreset(const std::filesystem::path& folder, std::string_view name) {
    // No list row names such a file.
    if (folder.empty() || !isPresetName(name)) return refused<bool>();
    const std::filesystem::path file = folder / std::string(name);
    if (!isPlainFile(file)) {
        vlog::info("preset %s: not deleted, no plain file there", file.c_str());
        return refused<bool>(ENOENT);
    }
    std::error_code ec;
    if (std::filesystem::remove(file, ec)) return true;
    vlog::info("preset %s: not deleted: %s", file.c_str(), ec.message().c_str());
    // remove returns false without an error when the file vanished after the check above; that is
    // reported as ENOENT.
    return refused<bool>(ec ? ec.value() : ENOENT);
}

// Renaming a preset to its own name fails as well, because link finds the name taken.
bool renamePreset(const std::filesystem::path& folder, std::string_view from, std::string_view to) {
    if (folder.empty() || !isPresetName(from) || !isPresetName(to)) return refused<bool>();
    const std::filesystem::path source = folder / std::string(from);
    const std::filesystem::path target = folder / std::string(to);
    if (!isPlainFile(source)) return refused<bool>(ENOENT);
    // A new link fails where the name is taken, so another preset is never replaced; the
    // old name goes only once the new one stands.
    if (::link(source.c_str(), target.c_str()) != 0) {
        // Saved at once, since logging may change errno.
        const int error = errno;
        vlog::info("preset %s: not renamed to %s: %s", source.c_str(), target.c_str(),
                   std::strerror(error));
        return refused<bool>(error);
    }
    if (::unlink(source.c_str()) != 0) {
        // The old name could not be removed, so the new link is taken back and the preset keeps
        // one name. The error is saved first because that second unlink may overwrite it.
        const int error = errno;
        ::unlink(target.c_str());
        return refused<bool>(error);
    }
    return true;
}
