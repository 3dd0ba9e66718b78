/*
 * Builds a complete PNG in memory without compressing it. The pixels are laid out as filtered
 * rows, wrapped in a zlib stream of stored blocks, and framed as chunks behind the signature. Two
 * checksums are involved: Adler-32 over the raw rows inside the zlib stream, and CRC-32 over each
 * chunk.
 */
#include "imagegen/png_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// A stored block gives its length in 16 bits, so longer data has to be split.
constexpr int kMaxStoredBlock = 65535;

void putU16le(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void putU32be(QByteArray& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

std::uint32_t crc32(const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const QByteArray& bytes) {
    constexpr std::uint32_t kBase = 65521;
    std::uint32_t a = 1, b = 0;
    for (const char byte : bytes) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise count as
        // negative. The modulus keeps both sums within 16 bits, so they pack without overlapping.
        a = (a + static_cast<std::uint8_t>(byte)) % kBase;
        b = (b + a) % kBase;
    }
    return (b << 16) | a;
}

// The length field counts the data alone, while the CRC also covers the four type letters.
void putChunk(QByteArray& out, const char* type, const QByteArray& data) {
    putU32be(out, static_cast<std::uint32_t>(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    putU32be(out, crc32(body));
}

// A zlib stream of stored deflate blocks.
QByteArray storedZlib(const QByteArray& raw) {
    QByteArray z;
    z.append('\x78');  // deflate, 32 KiB window
    z.append('\x01');  // no dictionary, fastest; makes the header a multiple of 31
    qsizetype at = 0;
    // The body runs once even for empty input, because the stream needs a final block.
    do {
        // For example, 70000 bytes become a block of 65535 with flag 0 and a last one of 4465 with
        // flag 1.
        const int length = static_cast<int>(std::min<qsizetype>(kMaxStoredBlock, raw.size() - at));
        const bool last = at + length == raw.size();
        z.append(static_cast<char>(last ? 1 : 0));
        putU16le(z, static_cast<std::uint32_t>(length));
        // The length is repeated as its ones' complement: 4465 is 0x1171, so 0xEE8E follows.
        putU16le(z, static_cast<std::uint32_t>(~length & 0xFFFF));
        z.append(raw.constData() + at, length);
        at += length;
    } while (at < raw.size());
    putU32be(z, adler32(raw));
    return z;
}

}  // namespace

QByteArray uncompressedPng(const QImage& image) {
    // ARGB32 holds straight alpha, and RGBA8888 then fixes the byte order in memory to R, G, B, A
    // on every platform.
    const QImage rgba =
        image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    const int rowBytes = rgba.width() * 4;
    QByteArray raw;
    // One extra byte per row holds the filter type: 256 x 256 pixels need 256 * 1025 = 262400
    // bytes.
    raw.reserve(static_cast<qsizetype>(rgba.height()) * (rowBytes + 1));
    for (int y = 0; y < rgba.height(); ++y) {
        raw.append('\0');  // filter type None
        raw.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
    }

    QByteArray header;
    putU32be(header, static_cast<std::uint32_t>(rgba.width()));
    putU32be(header, static_cast<std::uint32_t>(rgba.height()));
    header.append('\x08');  // bits per channel
    header.append('\x06');  // colour type RGBA
    header.append('\0');    // deflate
    header.append('\0');    // adaptive filtering (every row None)
    header.append('\0');    // not interlaced

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", {});
    return png;
}
