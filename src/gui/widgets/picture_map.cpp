#include "gui/widgets/picture_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cstdint>
#include <cstring>

namespace {

// The file: this header, then the rows. The header's size keeps the rows 64-byte aligned
// in the page-aligned mapping.
struct Header {
    char magic[8];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerLine;
    std::uint32_t format;
    std::uint64_t pngSize;
    std::int64_t pngMtimeS;  // whole seconds: what cmake --install and dpkg keep
    std::uint64_t pngHash;   // of the PNG's bytes, for a copy whose time was not kept
    char reserved[16];
};
static_assert(sizeof(Header) == 64);

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'P', 'I', 'X', '2'};
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
// Larger than any picture of the tool; bounds what a damaged header can ask for.
constexpr std::uint32_t kMaxSide = 8192;

struct PngStamp {
    std::uint64_t size = 0;
    std::int64_t mtimeS = 0;
};

bool stampOf(const QString& pngPath, PngStamp& stamp) {
    struct stat st {};
    if (stat(QFile::encodeName(pngPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtimeS = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return true;
}

// FNV-1a over 64-bit words: a few milliseconds for every picture of the tool together.
std::uint64_t hashBytes(const unsigned char* data, std::size_t length) {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        h = (h ^ word) * kPrime;
    }
    for (; i < length; ++i) h = (h ^ data[i]) * kPrime;
    return h ^ length;
}

// The hash of the file's bytes; false when it cannot be read.
bool hashFile(const QString& path, std::uint64_t& hash) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto length = static_cast<std::size_t>(ok ? st.st_size : 0);
    if (ok && length == 0) {
        hash = hashBytes(nullptr, 0);
    } else if (ok) {
        void* address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = address != MAP_FAILED;
        if (ok) {
            hash = hashBytes(static_cast<const unsigned char*>(address), length);
            munmap(address, length);
        }
    }
    close(fd);
    return ok;
}

struct Mapping {
    void* address;
    std::size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

}  // namespace

QString mappedPicturePath(const QString& pngPath) { return pngPath + QStringLiteral(".argb32"); }

QString twiceSizePath(const QString& pngPath) {
    const QLatin1String png(".png");
    if (!pngPath.endsWith(png)) return pngPath + QLatin1String("@2x");
    return pngPath.left(pngPath.size() - png.size()) + QLatin1String("@2x.png");
}

int pictureScale(const QString& pngPath) {
    return pngPath.endsWith(QLatin1String("@2x.png")) ? 2 : 1;
}

bool writeMappedPicture(const QImage& image, const QString& pngPath) {
    PngStamp stamp;
    std::uint64_t hash = 0;
    if (image.isNull() || !stampOf(pngPath, stamp) || !hashFile(pngPath, hash)) return false;
    const QImage pixels = image.convertToFormat(kFormat);
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.width = static_cast<std::uint32_t>(pixels.width());
    header.height = static_cast<std::uint32_t>(pixels.height());
    header.bytesPerLine = header.width * 4;
    header.format = static_cast<std::uint32_t>(kFormat);
    header.pngSize = stamp.size;
    header.pngMtimeS = stamp.mtimeS;
    header.pngHash = hash;

    QSaveFile file(mappedPicturePath(pngPath));
    if (!file.open(QIODevice::WriteOnly)) return false;
    bool ok = file.write(reinterpret_cast<const char*>(&header), sizeof header) == sizeof header;
    for (int y = 0; ok && y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(pixels.constScanLine(y));
        ok = file.write(row, header.bytesPerLine) == header.bytesPerLine;
    }
    return ok && file.commit();
}

QImage mapPicture(const QString& pngPath) {
    PngStamp stamp;
    if (!stampOf(pngPath, stamp)) return {};
    const int fd = open(QFile::encodeName(mappedPicturePath(pngPath)).constData(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    // The header is read, not mapped: a page touched through the mapping brings its
    // neighbours into the process with it, and a picture that never shows stays out.
    Header header{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= static_cast<off_t>(sizeof(Header)) ||
        pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        close(fd);
        return {};
    }
    const auto length = static_cast<std::size_t>(st.st_size);
    const bool wellFormed =
        std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
        header.format == static_cast<std::uint32_t>(kFormat) && header.width > 0 &&
        header.width <= kMaxSide && header.height > 0 && header.height <= kMaxSide &&
        header.bytesPerLine == header.width * 4 &&
        length == sizeof header + std::size_t{header.bytesPerLine} * header.height;
    // The time as install keeps it spares reading the PNG; a copy made without its times
    // (plain cp) is still taken when the PNG's bytes are the ones it was made from.
    std::uint64_t hash = 0;
    const bool current =
        wellFormed && header.pngSize == stamp.size &&
        (header.pngMtimeS == stamp.mtimeS || (hashFile(pngPath, hash) && hash == header.pngHash));
    void* address = current ? mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (address == MAP_FAILED) return {};
    const auto* rows = static_cast<const uchar*>(address) + sizeof header;
    return QImage(rows, static_cast<int>(header.width), static_cast<int>(header.height),
                  static_cast<qsizetype>(header.bytesPerLine), kFormat, unmap,
                  new Mapping{address, length});
}
