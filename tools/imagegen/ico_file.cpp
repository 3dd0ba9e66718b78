/*
 * Packs square images into one ICO file in memory: a directory, one entry per image, then the PNG
 * data. The images are encoded first because each entry states the length and offset of its data.
 */
#include "imagegen/ico_file.h"

#include <QBuffer>
#include <cstdint>

namespace {

void putU8(QByteArray& out, std::uint8_t v) { out.append(static_cast<char>(v)); }

// Low byte first, as ICO requires: 32 becomes the bytes 20 00 in hex.
void putU16(QByteArray& out, std::uint16_t v) {
    putU8(out, v & 0xFF);
    putU8(out, v >> 8);
}

void putU32(QByteArray& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

constexpr int kDirSize = 6;
constexpr int kEntrySize = 16;

}  // namespace

QByteArray icoFromImages(const std::vector<QImage>& images) {
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) {
        // Counts device pixels, so icons must be drawn at scale 1. A null image has width 0 and
        // fails here too.
        if (image.width() < 1 || image.width() > 256 || image.height() != image.width()) return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
        pngs.push_back(png);
    }

    QByteArray out;
    putU16(out, 0);  // reserved
    putU16(out, 1);  // type: icon
    putU16(out, static_cast<std::uint16_t>(pngs.size()));
    // Data begins after the directory and all entries: with two images at 6 + 2 * 16 = 38.
    std::uint32_t offset = kDirSize + kEntrySize * static_cast<std::uint32_t>(pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const int side = images[i].width();
        // A side of 256 is stored as 0: the field is one byte.
        putU8(out, static_cast<std::uint8_t>(side == 256 ? 0 : side));
        putU8(out, static_cast<std::uint8_t>(side == 256 ? 0 : side));
        putU8(out, 0);    // no colour palette
        putU8(out, 0);    // reserved
        putU16(out, 1);   // colour planes
        putU16(out, 32);  // bits per pixel
        putU32(out, static_cast<std::uint32_t>(pngs[i].size()));
        putU32(out, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    // Must keep the entries' order, or the offsets point at the wrong image.
    for (const QByteArray& png : pngs) out.append(png);
    return out;
}
