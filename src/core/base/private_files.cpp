/*
 * Opens, reads and atomically replaces files in a folder that must belong to this user and be
 * writable by nobody else. openCheckedDir() opens the folder and checks it through the descriptor;
 * files are then opened relative to that descriptor, so exchanging the folder behind its path in
 * between changes nothing. readPrivateFile() goes through openPrivateFile(), while
 * replacePrivateFile() writes a temporary file in the same folder and renames it over the target.
 * Failures are returned as text, for an opened file together with an errno value.
 */
#include "core/base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "core/base/log.h"

namespace fs = std::filesystem;

PrivateFile::~PrivateFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so just one of the two objects closes the descriptor.
PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_number_(other.error_number_),
      error_(std::move(other.error_)) {}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_number_ = other.error_number_;
        error_ = std::move(other.error_);
    }
    return *this;
}

// The caller takes over the duty to close the descriptor.
int PrivateFile::release() { return std::exchange(fd_, -1); }

namespace {

// The mask drops the file type bits: a folder's 040755 is shown as 0755.
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// O_NOFOLLOW would follow a symbolic link named with a trailing slash.
fs::path withoutTrailingSlash(const fs::path& dir) {
    return !dir.has_filename() && dir.has_parent_path() ? dir.parent_path() : dir;
}

// Tries the full path first and climbs to the parent only when that is missing. EEXIST counts as
// success even if the name is not a folder, because openCheckedDir() finds that out when it opens
// it. On failure errno is left for the caller.
bool makeDirs(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT || !dir.has_parent_path() || dir.parent_path() == dir) return false;
    if (!makeDirs(dir.parent_path())) return false;
    // EEXIST is accepted again, as another process may have made the folder since the first try.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string notAFile(const std::string& what, mode_t mode) {
    if (S_ISDIR(mode)) return what + " is a folder, not a file";
    if (S_ISFIFO(mode)) return what + " is a FIFO, not a file";
    if (S_ISSOCK(mode)) return what + " is a socket, not a file";
    return what + " is a device, not a file";
}

// The checked folder as a descriptor to open its files relative to; -1 with why and errno.
int openCheckedDir(const fs::path& given, bool create, std::string& why, int& error) {
    const fs::path dir = withoutTrailingSlash(given);
    if (dir.empty()) {
        error = ENOENT;
        why = "no folder given";
        return -1;
    }
    if (create && !makeDirs(dir)) {
        error = errno;
        why = "the folder " + dir.string() + " cannot be made: " + vlog::errnoText(error);
        return -1;
    }
    int fd;
    do {
        // O_NOFOLLOW covers the last part of the path only; links further up are followed.
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        struct stat st {};
        // With O_DIRECTORY a link can be reported as ENOTDIR, so lstat() is asked in order to word
        // the reason properly. The open has failed either way.
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            error = ELOOP;
            why = "the folder " + dir.string() + " is a symbolic link";
        } else if (error == ENOTDIR) {
            why = dir.string() + " is not a folder";
        } else {
            why = "the folder " + dir.string() + ": " + vlog::errnoText(error);
        }
        return -1;
    }
    // The checks use the open descriptor, so they hold for the very folder that is used later.
    // Mode 0700 passes, 0755 is tightened to 0700 and accepted, and 0770 is refused for the
    // group's write bit 0020.
    struct stat st {};
    std::string fault;
    if (::fstat(fd, &st) != 0) {
        fault = vlog::errnoText(errno);
    } else if (st.st_uid != ::geteuid()) {
        fault = "belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                std::to_string(::geteuid()) + ")";
    } else if ((st.st_mode & 0022) != 0) {
        fault = "may be written by other users (mode " + octal(st.st_mode) + ")";
    } else if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        // Others may only read it: nothing can have been planted, so it is made private.
        fault =
            "cannot be made private (mode " + octal(st.st_mode) + "): " + vlog::errnoText(errno);
    }
    if (!fault.empty()) {
        ::close(fd);
        error = EACCES;
        why = "the folder " + dir.string() + " " + fault;
        return -1;
    }
    return fd;
}

}  // namespace

// An empty result means the folder exists and passed the checks. The descriptor is closed again,
// so later calls repeat them.
std::string ensurePrivateDir(const fs::path& dir) {
    std::string why;
    int error = 0;
    const int fd = openCheckedDir(dir, true, why, error);
    if (fd >= 0) ::close(fd);
    return why;
}

PrivateFile openPrivateFile(const fs::path& dir, const std::string& name, int flags) {
    const std::string what = (withoutTrailingSlash(dir) / name).string();
    // The name must be a single path part; "../x" would lead out of the checked folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {EINVAL, "\"" + name + "\" is not a file name"};
    std::string why;
    int error = 0;
    // The folder is made only for callers that may create the file; a plain read of a missing
    // folder fails with ENOENT.
    const int dirFd = openCheckedDir(dir, (flags & O_CREAT) != 0, why, error);
    if (dirFd < 0) return {error, why};
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOCTTY keeps a terminal from
        // becoming the controlling one. O_TRUNC is held back until the file is known to be a
        // regular one.
        fd = ::openat(dirFd, name.c_str(),
                      (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    error = errno;
    if (fd < 0) {
        struct stat st {};
        // This second look only selects the message. The errno of the open was saved above,
        // because these calls may overwrite it.
        const bool statted = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(dirFd);
        if (statted && S_ISLNK(st.st_mode)) return {ELOOP, what + " is a symbolic link"};
        // A FIFO without a reader refuses a non-blocking open for writing; a folder, any write.
        if (statted && !S_ISREG(st.st_mode)) return {EINVAL, notAFile(what, st.st_mode)};
        return {error, what + ": " + vlog::errnoText(error)};
    }
    ::close(dirFd);
    // From here on file owns fd, so the error returns below close it.
    PrivateFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return {error, what + ": " + vlog::errnoText(error)};
    }
    if (!S_ISREG(st.st_mode)) return {EINVAL, notAFile(what, st.st_mode)};
    // O_NONBLOCK was wanted for the open alone; the caller gets a blocking descriptor.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
        error = errno;
        return {error, what + ": " + vlog::errnoText(error)};
    }
    return file;
}

std::optional<std::string> readPrivateFile(const fs::path& dir, const std::string& name,
                                           std::size_t limit, std::string* why, bool* missing) {
    if (missing != nullptr) *missing = false;
    PrivateFile file = openPrivateFile(dir, name, O_RDONLY);
    if (!file.valid()) {
        if (why != nullptr) *why = file.error();
        if (missing != nullptr) *missing = file.missing();
        return std::nullopt;
    }
    // One byte more than allowed shows an overlong file without asking for its size: with a limit
    // of 4096, reading 4097 bytes is a refusal and 4096 is fine.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    // read() may deliver less than asked for, so it is repeated until the end of the file or a
    // full buffer.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (why != nullptr)
                *why = (withoutTrailingSlash(dir) / name).string() + ": " + vlog::errnoText(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        if (why != nullptr)
            *why = (withoutTrailingSlash(dir) / name).string() + " is longer than " +
                   std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    // Cuts off the unused zero bytes. An empty file gives an empty string, not nullopt.
    bytes.resize(got);
    return bytes;
}

bool replacePrivateFile(const fs::path& dir, const std::string& name, const void* bytes,
                        std::size_t length, std::string* why) {
    static std::atomic<unsigned> g_serial{0};
    const std::string what = (withoutTrailingSlash(dir) / name).string();
    auto failed = [why](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return false;
    };
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failed("\"" + name + "\" is not a file name");
    std::string fault;
    int error = 0;
    const int dirFd = openCheckedDir(dir, true, fault, error);
    if (dirFd < 0) return failed(fault);
    // The process id and the counter keep concurrent writers apart: for "state", process 812 and
    // its third call, the name is .state.812.3.new. O_EXCL makes the open fail if that name is
    // already taken.
    const std::string temp =
        "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(++g_serial) + ".new";
    int fd;
    do {
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        ::close(dirFd);
        return failed(what + ": no temporary file: " + vlog::errnoText(error));
    }
    const auto* head = static_cast<const char*>(bytes);
    std::size_t put = 0;
    // write() returning 0 sets no errno; cleared here, that case is reported as EIO below.
    errno = 0;
    while (put < length) {
        const ssize_t n = ::write(fd, head + put, length - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    error = put < length ? (errno != 0 ? errno : EIO) : 0;
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Closes in every case, but keeps an earlier error as the reason.
    if (::close(fd) != 0 && error == 0) error = errno;
    // The rename swaps the file in one step, so a reader sees the old contents or the new, never a
    // mixture. On any error up to here the old file is untouched and the temporary one is removed.
    if (error == 0 && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        ::close(dirFd);
        return failed(what + ": " + vlog::errnoText(error));
    }
    ::fsync(dirFd);  // the rename itself reaches the disk
    ::close(dirFd);
    return true;
}
