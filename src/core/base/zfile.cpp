#include "core/base/zfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/base/log.h"

void zFile(const std::filesystem::path& path, void* head, std::size_t length, bool read) {
    if (read) {
        readBlock(path, head, length);
    } else {
        replaceFile(path, head, length);
    }
}

std::size_t readBlock(const std::filesystem::path& path, void* head, std::size_t length) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        // A file not made yet is the usual case; anything else is worth a line.
        if (errno == ENOENT)
            vlog::debug("read %s: none yet", path.c_str());
        else
            vlog::info("read %s: %s", path.c_str(), vlog::errnoText(errno).c_str());
        return 0;
    }
    const std::size_t n = std::fread(head, 1, length, f);
    if (std::ferror(f) != 0)
        vlog::info("read %s: stopped after %zu of %zu bytes: %s", path.c_str(), n, length,
                   vlog::errnoText(errno).c_str());
    std::fclose(f);
    return n;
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
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return failed(path, "creating the temporary file", errno);
    const auto* p = static_cast<const unsigned char*>(head);
    std::size_t left = length;
    const char* step = nullptr;
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            step = "writing";
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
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
    if (step == nullptr && stepOk(fchmod(fd, mode) == 0, "setting its mode"))
        stepOk(fsync(fd) == 0, "syncing");
    if (::close(fd) != 0 && step == nullptr) stepOk(false, "closing");
    if (step == nullptr) stepOk(std::rename(tmpl.c_str(), path.c_str()) == 0, "renaming");
    if (step == nullptr) return true;
    std::remove(tmpl.c_str());
    return failed(path, step, error);  // after the clean-up, so errno stays the step's
}
