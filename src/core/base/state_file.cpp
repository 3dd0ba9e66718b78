/*
 * Reads and replaces small fixed-size files made of a 16-byte header and a payload, and moves
 * aside or deletes files that cannot be used. write builds the whole image in memory, seals it
 * with a checksum and puts it in place through a temporary file; read checks the same layout field
 * by field and hands out the payload only when every check passes. Both vet the folder with
 * ensurePrivateDir first. Nothing is kept between calls, and read neither moves nor deletes a bad
 * file: that is left to its caller.
 */
#include "core/base/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base/log.h"
#include "core/base/private_files.h"

namespace fs = std::filesystem;

namespace statefile {

namespace {

// Entry n is the remainder of the single byte n after eight shifts. For n = 128 seven plain shifts
// leave 1, and the eighth, with the low bit set, gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// Lowest byte first whatever the machine's byte order: 0x0102 is stored as 02 01 00 00.
void putU32(unsigned char* at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

// The inverse of putU32: it starts from the highest byte, at[3], so 02 01 00 00 gives 0x0102
// again.
std::uint32_t getU32(const unsigned char* at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | at[k];
    return value;
}

ReadResult bad(std::string reason) { return {Status::Bad, {}, std::move(reason)}; }

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Reads up to length bytes; -1 on a read error (errno says why).
long long readUpTo(int fd, unsigned char* head, std::size_t length) {
    // One read may return fewer bytes than asked, so it repeats; a result below length means the
    // file ended there.
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, head + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

}  // namespace

// The inversion on entry undoes the one on return, so a result can be passed back as crc: crc32(B,
// crc32(A)) is the checksum of A followed by B. An empty range returns crc unchanged.
std::uint32_t crc32(const void* bytes, std::size_t length, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

ReadResult read(const fs::path& path, const Kind& kind) {
    // Only from a folder of this user's alone: another user's could hold anything.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    // ensurePrivateDir would create a missing folder, so it is called only when something is
    // there, and a read leaves no new folder behind. A dangling link counts as present and goes to
    // the check too.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        const std::string problem = ensurePrivateDir(folder);
        if (!problem.empty()) return bad(problem);
    }
    // No O_CREAT, no following: a link planted in the state folder is never read through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return {};
        if (error == ELOOP) return bad("a symbolic link");
        return bad("cannot be opened: " + vlog::errnoText(error));
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the file examined is the one read.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return bad("cannot be examined: " + vlog::errnoText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return bad(kindOf(st.st_mode));
    }
    // For a payload of 100 bytes this is 116 and the buffer takes 117: reading 117 means too long,
    // reading 50 means cut short.
    const std::size_t expected = kHeaderSize + kind.length;
    // One byte more than a good file holds, whatever the size claims: a file that grows
    // while it is read still shows as too long.
    std::string bytes(expected + 1, '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    const long long n = readUpTo(fd, head, bytes.size());
    // Saved before close, which may change errno; it has a meaning only when n is negative.
    const int error = errno;
    ::close(fd);
    if (n < 0) return bad("cannot be read: " + vlog::errnoText(error));
    const auto got = static_cast<std::size_t>(n);
    if (got == 0) return bad("empty");
    if (got != expected)
        return bad(got > expected
                       ? "longer than " + std::to_string(expected) + " bytes"
                       : std::to_string(got) + " bytes, not " + std::to_string(expected));
    // From here on the header is known to be complete, so its fields can be read without further
    // bounds checks.
    if (std::memcmp(head, kind.magic, sizeof kind.magic) != 0)
        return bad("not a file of this kind");
    if (getU32(head + 4) != kind.version)
        return bad("version " + std::to_string(getU32(head + 4)) + ", not " +
                   std::to_string(kind.version));
    if (getU32(head + 8) != kind.length)
        return bad("a length of " + std::to_string(getU32(head + 8)) + ", not " +
                   std::to_string(kind.length));
    // Chained over bytes 0 to 11, then the payload from byte 16; bytes 12 to 15 hold the sum
    // itself and are left out.
    const std::uint32_t sum = crc32(head + kHeaderSize, kind.length, crc32(head, 12));
    if (getU32(head + 12) != sum) return bad("its checksum does not match");
    return {Status::Ok, bytes.substr(kHeaderSize, kind.length), {}};
}

bool write(const fs::path& path, const Kind& kind, const void* payload, std::size_t length,
           std::string& error) {
    // Refused before anything touches the disk, since read would not accept another length.
    if (length != kind.length) {
        error = "a payload of " + std::to_string(length) + " bytes";
        return false;
    }
    if (const std::string problem =
            ensurePrivateDir(path.has_parent_path() ? path.parent_path() : fs::path("."));
        !problem.empty()) {
        error = problem;
        return false;
    }
    std::string bytes(kHeaderSize + length, '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(head, kind.magic, sizeof kind.magic);
    putU32(head + 4, kind.version);
    putU32(head + 8, static_cast<std::uint32_t>(length));
    std::memcpy(head + kHeaderSize, payload, length);
    // Comes last because the sum covers the magic, version and length stored above.
    putU32(head + 12, crc32(head + kHeaderSize, length, crc32(head, 12)));

    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // In the target's own folder, since rename cannot cross file systems. mkostemp replaces the
    // X's in this string, so temp then holds the real name for the rename or the clean-up.
    std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error =
            "a temporary file in " + folder.string() + " cannot be made: " + vlog::errnoText(errno);
        return false;
    }
    // Takes the errno as an argument because close and unlink may overwrite it before the message
    // is built.
    const auto fail = [&](const char* step, int why) {
        ::unlink(temp.c_str());
        error = std::string(step) + " " + temp + ": " + vlog::errnoText(why);
        return false;
    };
    if (!writeAll(fd, head, bytes.size())) {
        const int why = errno;
        ::close(fd);
        return fail("writing", why);
    }
    // Must precede the rename: otherwise a crash could leave the final name on a file whose data
    // never reached the disk.
    if (::fsync(fd) != 0) {
        const int why = errno;
        ::close(fd);
        return fail("flushing", why);
    }
    // Not closed again on failure: Linux frees the descriptor even then, and another thread may
    // already have its number.
    if (::close(fd) != 0) return fail("closing", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        error = "renaming it to " + path.string() + ": " + vlog::errnoText(why);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a folder that cannot be opened or flushed
    // does not make the write a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

fs::path setAside(const fs::path& path, const std::string& why) {
    // The stamp is taken once for all tries: the first name is this base, the second adds -2, the
    // last -100.
    const std::string base = path.string() + ".bad-" + utcStamp();
    for (int n = 1; n <= 100; ++n) {
        const fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // Never over an earlier one: each damaged file stays for a look.
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        int error = errno;
        if (moved != 0 && error == EEXIST) continue;
        if (moved != 0 && (error == EINVAL || error == ENOSYS)) {
            // A file system without RENAME_NOREPLACE.
            struct stat st {};
            // lstat does not follow links, so even a dangling one marks the name as taken.
            if (::lstat(target.c_str(), &st) == 0) continue;
            moved = ::rename(path.c_str(), target.c_str());
            error = errno;
        }
        if (moved == 0) {
            vlog::info("%s is %s: set aside as %s, not used", path.c_str(), why.c_str(),
                       target.c_str());
            return target;
        }
        // Another name would not cure the remaining errors, such as a source that is gone, so the
        // first of them ends the loop.
        vlog::info("%s is %s and cannot be set aside (%s): not used", path.c_str(), why.c_str(),
                   vlog::errnoText(error).c_str());
        return {};
    }
    vlog::info("%s is %s and cannot be set aside (too many set aside already): not used",
               path.c_str(), why.c_str());
    return {};
}

// A folder stays where it is: unlink refuses it and the result is false.
bool remove(const fs::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace statefile
