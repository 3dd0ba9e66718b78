/*
 * Reads and replaces whole files of raw bytes, logging failures with the path and the reason.
 * Reads get their descriptor from openRegular, which yields one only for a regular file, and fetch
 * the bytes with readUpTo; readBlock cuts a longer file off at the buffer's size, while
 * readBoundedFile refuses it. replaceFile fills a temporary file with writeAll and renames it into
 * place. zFile only chooses between readBlock and replaceFile and drops their results.
 */
#include "core/base/zfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/log.h"

// After a short or failed read the rest of head keeps what the caller had put there, and the
// caller is not told how much arrived.
void zFile(const std::filesystem::path& path, void* head, std::size_t length, bool read) {
    if (read) {
        readBlock(path, head, length);
    } else {
        replaceFile(path, head, length);
    }
}

namespace {

enum class OpenResult { Ok, Missing, NotRegular };

// O_NONBLOCK keeps a FIFO or a device from holding the open; a regular file ignores it.
int openRegular(const std::filesystem::path& path, OpenResult& result) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file not made yet is the usual case; anything else is worth a line.
        if (errno == ENOENT)
            vlog::debug("read %s: none yet", path.c_str());
        else
            vlog::info("read %s: %s", path.c_str(), vlog::errnoText(errno).c_str());
        result = OpenResult::Missing;
        return -1;
    }
    struct stat st {};
    // Tested on the open descriptor, so the answer holds for the very file that is read next.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = S_ISDIR(st.st_mode)    ? vlog::errnoText(EISDIR)
                                : S_ISFIFO(st.st_mode) ? std::string("a FIFO")
                                                       : std::string("not a regular file");
        vlog::info("read %s: %s, taken as missing", path.c_str(), why.c_str());
        ::close(fd);
        result = OpenResult::NotRegular;
        return -1;
    }
    result = OpenResult::Ok;
    return fd;
}

}  // namespace

long long readUpTo(int fd, void* head, std::size_t length) {
    auto* at = static_cast<char*>(head);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, at + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

bool writeAll(int fd, const void* bytes, std::size_t length) {
    const auto* at = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, at + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied; otherwise the log would
            // show a stale reason.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t readBlock(const std::filesystem::path& path, void* head, std::size_t length) {
    OpenResult result;
    const int fd = openRegular(path, result);
    if (fd < 0) return 0;
    // The extra byte shows whether the file goes on: with length 100, reading 101 means longer,
    // and 100 are copied. On a read error head is not touched.
    std::string bytes(length + 1, '\0');
    const long long n = readUpTo(fd, bytes.data(), bytes.size());
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        vlog::info("read %s: %s", path.c_str(), vlog::errnoText(error).c_str());
        return 0;
    }
    std::size_t got = static_cast<std::size_t>(n);
    if (got > length) {
        vlog::info("read %s: longer than %zu bytes, the rest left unread", path.c_str(), length);
        got = length;
    }
    std::memcpy(head, bytes.data(), got);
    return got;
}

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit) {
    OpenResult result;
    const int fd = openRegular(path, result);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat st {};
    // Only a hint that saves regrowth, capped at limit + 1 so a huge claimed size cannot reserve
    // more; the loop goes by the bytes it gets.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        text.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit + 1));
    char buf[16384];
    bool failed = false;
    while (text.size() <= limit) {
        // With a limit of 20000 the first round asks for 16384 bytes and the second for 3617;
        // reaching 20001 ends the loop and marks the file as too long.
        const std::size_t want = std::min(sizeof buf, limit + 1 - text.size());
        const long long n = readUpTo(fd, buf, want);
        if (n < 0) {
            vlog::info("read %s: %s", path.c_str(), vlog::errnoText(errno).c_str());
            failed = true;
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // readUpTo falls short only at the end of the file, so no further read is needed.
        if (static_cast<std::size_t>(n) < want) break;
    }
    ::close(fd);
    if (failed) return std::nullopt;
    if (text.size() > limit) {
        vlog::info("read %s: longer than %zu bytes, taken as missing", path.c_str(), limit);
        return std::nullopt;
    }
    return text;
}

namespace {

// Logs a failed step of a replacement with its reason, and reports it.
bool failed(const std::filesystem::path& path, const char* step, int error) {
    vlog::info("write %s: %s failed, the old file stays: %s", path.c_str(), step,
               vlog::errnoText(error).c_str());
    errno = error;  // the caller may show why
    return false;
}

}  // namespace

bool replaceFile(const std::filesystem::path& path, const void* head, std::size_t length) {
    // A bare file name has an empty parent, which makes this a name in the current folder. mkstemp
    // replaces the X's in place, so tmpl is the real name afterwards.
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return failed(path, "creating the temporary file", errno);
    // Stays null while all goes well, then names the first failure. Later steps test it before
    // they run or report, so error keeps the reason that belongs to it.
    const char* step = nullptr;
    int error = 0;
    if (!writeAll(fd, head, length)) {
        step = "writing";
        error = errno;
    }
    // Keep the replaced file's permissions; a new file gets the usual 0644, not mkstemp's 0600.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const auto stepOk = [&](bool ok, const char* what) {
        if (!ok) {
            step = what;
            error = errno;
        }
        return ok;
    };
    // The mode is set before the sync so that the flush covers it too.
    if (step == nullptr && stepOk(fchmod(fd, mode) == 0, "setting its mode"))
        stepOk(fsync(fd) == 0, "syncing");
    // The descriptor is closed even after a failure, but a failing close counts only when nothing
    // went wrong earlier.
    if (::close(fd) != 0 && step == nullptr) stepOk(false, "closing");
    if (step == nullptr) stepOk(std::rename(tmpl.c_str(), path.c_str()) == 0, "renaming");
    if (step == nullptr) return true;
    std::remove(tmpl.c_str());
    return failed(path, step, error);  // after the clean-up, so errno stays the step's
}
