#pragma once
// Files only this user may touch: the locks shared between the programs, the watcher's state.
//
// A private folder is a real folder (not a symbolic link) owned by this user that no other
// user may write to; one that others may only read or enter is made 0700 and used, anything
// else is refused with the reason. A file in it is opened by name relative to the checked
// folder (so the folder cannot be swapped between the check and the open), without following
// a symbolic link and without blocking (a FIFO or a device would hold open() for ever), and
// used only when it is a regular file.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Creates dir with mode 0700 when it is missing (missing parents too, also 0700), then checks
// it. Empty when it serves; else why not, naming the folder.
std::string ensurePrivateDir(const std::filesystem::path& dir);

// An open descriptor that closes itself. When invalid, error() says why (naming the file) and
// errorNumber() is the errno: ENOENT the file is not there, ELOOP a symbolic link, EINVAL not
// a regular file (a FIFO, a folder, a device), EACCES a folder refused by its owner or mode.
class PrivateFile {
  public:
    PrivateFile() = default;
    PrivateFile(int fd) : fd_(fd) {}  // NOLINT: taken over
    PrivateFile(int error_number, std::string error)
        : error_number_(error_number), error_(std::move(error)) {}
    ~PrivateFile();
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release();  // the descriptor is the caller's now
    bool missing() const { return error_number_ == ENOENT; }
    int errorNumber() const { return error_number_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    int error_number_ = 0;
    std::string error_;
};

// Opens name (one path component) in the private folder dir (ensurePrivateDir first). flags:
// O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT (mode 0600) and O_TRUNC as wanted; O_TRUNC is
// applied only once the file is known to be a regular file.
PrivateFile openPrivateFile(const std::filesystem::path& dir, const std::string& name, int flags);

// The whole file when it is a regular file of at most limit bytes in the private folder dir;
// nullopt otherwise, with why (missing: *missing is set, when given).
std::optional<std::string> readPrivateFile(const std::filesystem::path& dir,
                                           const std::string& name, std::size_t limit,
                                           std::string* why = nullptr, bool* missing = nullptr);

// Writes the bytes to a temporary file in the private folder dir, flushes it, then renames it
// over name: readers see the old file or the new one whole. False with why when a step fails
// (name untouched then).
bool replacePrivateFile(const std::filesystem::path& dir, const std::string& name,
                        const void* bytes, std::size_t length, std::string* why = nullptr);
