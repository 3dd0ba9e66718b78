#include "imagegen/palette_art.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "core/colour/colour_math.h"
#include "imagegen/paint_kit.h"

namespace art {
namespace {

// The colour the LED panel computes for a cursor at (x, y), and the distance of that
// position from the disc centre before any rim clamp.
QColor colourAt(double x, double y, double* distance) {
    *distance = std::hypot(x - kPaletteCentre, y - kPaletteCentre);
    double H = 0, S = 0;
    Location2HSV(&x, &y, &H, &S);
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, static_cast<std::int32_t>(H), static_cast<std::int32_t>(S), 100);
    return QColor(r, g, b);
}

}  // namespace

QImage palette(int width, int height) {
    const int s = drawingScale();
    QImage image(width * s, height * s, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int py = 0; py < image.height(); ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < image.width(); ++px) {
            // Where this pixel's centre lies in the 1x picture's pixel-centre coordinates.
            const double x = (px + 0.5) / s - 0.5, y = (py + 0.5) / s - 0.5;
            double d = 0;
            const QColor c = colourAt(x - kCursorCentreOffset, y - kCursorCentreOffset, &d);
            // Inside the disc every pixel is exact and opaque; one pixel of fading rim
            // colour outside it smooths the edge.
            const double coverage = std::clamp((kPaletteRadius + 1 - d) * s, 0.0, 1.0);
            if (coverage > 0)
                line[px] = qRgba(c.red(), c.green(), c.blue(), qRound(coverage * 255));
        }
    }
    image.setDevicePixelRatio(s);

    // A faint frame around the disc so it reads against the dark panel.
    QPainter p(&image);
    prepare(p);
    const QPointF centre(kPaletteCentre + kCursorCentreOffset + 0.5,
                         kPaletteCentre + kCursorCentreOffset + 0.5);
    p.setPen(QPen(withAlpha(kWhite, 26), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, kPaletteRadius + 3.5, kPaletteRadius + 3.5);
    return image;
}

}  // namespace art
