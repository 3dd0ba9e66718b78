#include "core/base/zfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

void zFile(const std::filesystem::path& path, void* head, std::size_t length, bool read) {
    if (read) {
        readBlock(path, head, length);
    } else {
        replaceFile(path, head, length);
    }
}

std::size_t readBlock(const std::filesystem::path& path, void* head, std::size_t length) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    const std::size_t n = std::fread(head, 1, length, f);
    std::fclose(f);
    return n;
}

bool replaceFile(const std::filesystem::path& path, const void* head, std::size_t length) {
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    const auto* p = static_cast<const unsigned char*>(head);
    std::size_t left = length;
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Keep the replaced file's permissions; a new file gets the usual 0644, not mkstemp's 0600.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && fchmod(fd, mode) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(tmpl.c_str(), path.c_str()) == 0) return true;
    const int error = errno;  // the caller reports why, not the clean-up's result
    std::remove(tmpl.c_str());
    errno = error;
    return false;
}
