#pragma once
// Measures of a picture drawn at twice the size against one drawn at its size: a picture
// that is only the small one with each pixel doubled has every 2 x 2 block uniform.

#include <QImage>
#include <cstdlib>

namespace pixel_blocks {

// The 2 x 2 blocks (from the top-left corner) whose four pixels are not all the same.
inline int nonUniformBlocks(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* bottom = reinterpret_cast<const QRgb*>(image.constScanLine(y + 1));
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = top[x];
            if (top[x + 1] != p || bottom[x] != p || bottom[x + 1] != p) ++count;
        }
    }
    return count;
}

// The image with each pixel doubled both ways: what a 1x picture shows as at 200 %.
inline QImage doubled(const QImage& image) {
    QImage out = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    out.setDevicePixelRatio(1);
    return out;
}

// The mean difference per channel (premultiplied, 0..255) between the twice-size image,
// each 2 x 2 block averaged, and the image at its size: near 0 for the same drawing.
inline double meanDifferenceHalved(const QImage& twice, const QImage& once) {
    const QImage big = twice.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage small = once.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (big.width() != 2 * small.width() || big.height() != 2 * small.height()) return 255;
    double sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb s = small.pixel(x, y);
            const QRgb b[4] = {big.pixel(2 * x, 2 * y), big.pixel(2 * x + 1, 2 * y),
                               big.pixel(2 * x, 2 * y + 1), big.pixel(2 * x + 1, 2 * y + 1)};
            const auto mean = [&b](int (*channel)(QRgb)) {
                return (channel(b[0]) + channel(b[1]) + channel(b[2]) + channel(b[3])) / 4.0;
            };
            sum += std::abs(mean(qRed) - qRed(s)) + std::abs(mean(qGreen) - qGreen(s)) +
                   std::abs(mean(qBlue) - qBlue(s)) + std::abs(mean(qAlpha) - qAlpha(s));
        }
    }
    return sum / (4.0 * small.width() * small.height());
}

}  // namespace pixel_blocks
