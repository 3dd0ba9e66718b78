/*
 * Holds the tools the pictures share: the canvas, the font, arrow heads, metal and carbon
 * surfaces, and the emblem. The drawing scale is the one piece of shared state; canvas reads it at
 * each call, so it must be set before a picture is started. Functions that paint several layers
 * save the painter and restore it, so callers keep their own pen, brush and clip.
 */
#include "imagegen/paint_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <cstdint>

namespace art {
namespace {
int scale = 1;
}  // namespace

// Values below 1 become 1, so the canvas size and pixel ratio stay positive.
void setDrawingScale(int s) { scale = std::max(1, s); }

int drawingScale() { return scale; }

QImage canvas(int width, int height) {
    // At scale 2 a request for 100 by 40 gives 200 by 80 real pixels. The pixel ratio set below
    // makes a painter still work in 100 by 40, so drawing code needs no factor of its own.
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QFont uiFont(int pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Without hinting, glyph shapes keep their proportions when drawn at twice the size.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPainterPath arrowHead(QPointF tip, double angleDeg, double length, double width) {
    const double a = qDegreesToRadians(angleDeg);
    // Screen angles with y pointing down: 0 is right, 90 is down. With the tip at (10, 10), angle
    // 0 and length and width 9, the base is at (1, 10) and its corners at y = 14.5 and 5.5.
    const QPointF dir(std::cos(a), std::sin(a));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * length;
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(base + normal * (width / 2));
    path.lineTo(base - normal * (width / 2));
    path.closeSubpath();
    return path;
}

void bezel(QPainter& p, QPointF centre, double radius) {
    p.save();
    p.setPen(Qt::NoPen);
    QLinearGradient rim(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    rim.setColorAt(0, QColor(92, 92, 92));
    rim.setColorAt(0.5, QColor(40, 40, 40));
    rim.setColorAt(1, QColor(22, 22, 22));
    p.setBrush(rim);
    p.drawEllipse(centre, radius, radius);
    // The dark well is 2 pixels smaller than the rim, which leaves a 2 pixel ring of metal; the
    // radius must be larger than that.
    QRadialGradient well(centre, radius - 2);
    well.setColorAt(0, QColor(14, 14, 14));
    well.setColorAt(0.85, QColor(18, 18, 18));
    well.setColorAt(1, QColor(8, 8, 8));
    p.setBrush(well);
    p.drawEllipse(centre, radius - 2, radius - 2);
    p.restore();
}

void cap(QPainter& p, QPointF centre, double radius, QColor base) {
    p.save();
    // The bright point lies up and to the left, as if lit from there: for a radius of 10 it is 3.5
    // left and 4.5 above the centre.
    QRadialGradient face(centre - QPointF(radius * 0.35, radius * 0.45), radius * 1.5);
    face.setColorAt(0, base.lighter(150));
    face.setColorAt(0.6, base);
    face.setColorAt(1, base.darker(160));
    p.setBrush(face);
    p.setPen(QPen(withAlpha(kWhite, 40), 1));
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

void dither(QImage& image) {
    // The fixed start value makes the noise the same on each run, so equal images give equal
    // files.
    std::uint32_t seed = 0x9E3779B9u;
    for (int y = 0; y < image.height(); ++y) {
        // Reads each pixel as 32 bits, so the image must be in a 32-bit ARGB format such as the
        // one canvas makes.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Advances before the test below, so a pixel's noise depends on its position and not
            // on how many transparent pixels came before it.
            seed = seed * 1664525u + 1013904223u;
            // Translucent pixels are left alone: in premultiplied form a channel must not exceed
            // the alpha, and qRgb would make them opaque.
            if (qAlpha(line[x]) != 255) continue;
            const int n = static_cast<int>(seed >> 30) - 1;  // -1, 0, 1 or 2
            // The value 2 counts as 0, so the steps -1, 0 and 1 come up in the ratio 1:2:1 and the
            // average brightness is kept. All three channels get the same step, which avoids
            // coloured specks.
            const auto channel = [n](int c) { return std::clamp(c + (n > 1 ? 0 : n), 0, 255); };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
}

void carbonWeave(QPainter& p, const QPainterPath& area, double cell, int alpha) {
    p.save();
    // Intersecting keeps a clip the caller has already set. The pattern starts at the top left of
    // the area's bounds, and `cell` must be positive for the loops to advance.
    p.setClipPath(area, Qt::IntersectClip);
    const QRectF box = area.boundingRect();
    p.setPen(Qt::NoPen);
    const QColor light = withAlpha(kWhite, alpha);
    // Twice the strength of the light side, so `alpha` may be at most 127.
    const QColor dark = withAlpha(QColor(0, 0, 0), alpha * 2);
    int row = 0;
    for (double y = box.top(); y < box.bottom(); y += cell, ++row) {
        int col = 0;
        for (double x = box.left(); x < box.right(); x += cell, ++col) {
            // Alternate horizontal and vertical tows in a twill, each lit on one side.
            const bool horizontal = ((row + col) / 2) % 2 == 0;
            QLinearGradient g = horizontal ? QLinearGradient(x, y, x, y + cell)
                                           : QLinearGradient(x, y, x + cell, y);
            g.setColorAt(0, light);
            g.setColorAt(0.5, Qt::transparent);
            g.setColorAt(1, dark);
            p.setBrush(g);
            p.drawRect(QRectF(x, y, cell, cell));
        }
    }
    p.restore();
}

void brandMark(QPainter& p, const QRectF& box) {
    p.save();
    p.setPen(Qt::NoPen);
    const double h = box.height();
    // Sizes come from the box's height alone; its width is not read. A height of 22 gives two
    // slanted bars that together are about 28 wide.
    const double w = h * 0.42;
    const double slant = h * 0.38;
    for (int i = 0; i < 2; ++i) {
        const double x = box.left() + i * w * 1.15;
        QPainterPath bar;
        bar.moveTo(x + slant, box.top());
        bar.lineTo(x + slant + w, box.top());
        bar.lineTo(x + w, box.bottom());
        bar.lineTo(x, box.bottom());
        bar.closeSubpath();
        p.setBrush(i == 0 ? kAccent : withAlpha(kAccent, 150));
        p.drawPath(bar);
    }
    p.restore();
}

void appEmblem(QPainter& p, int size) {
    p.save();
    const double s = size;
    const double radius = s * 0.22;
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(48, 48, 48));
    tile.setColorAt(1, QColor(20, 20, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, s, s), radius, radius);
    if (size >= 32) {
        p.setPen(QPen(withAlpha(kWhite, 40), s / 128));
        p.setBrush(Qt::NoBrush);
        // The outline is twice as wide as this inset, so its outer edge meets the tile's edge: at
        // 256 the inset is 1 and the pen 2.
        const double in = s / 256;
        p.drawRoundedRect(QRectF(in, in, s - 2 * in, s - 2 * in), radius, radius);
    }

    const QPointF c(s / 2, s / 2);
    // Small sizes get bolder strokes so the wheel still reads at 16 pixels.
    const double rim = size <= 16 ? s * 0.14 : size <= 32 ? s * 0.11 : s * 0.085;
    const double r = s * 0.34;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, rim, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(c, r, r);
    // Top-centre marker of a racing wheel.
    p.setPen(QPen(kAccent, rim + s * 0.01, Qt::SolidLine, Qt::FlatCap));
    // Qt counts in sixteenths of a degree, anticlockwise from the right. The arc runs from 78 to
    // 102 degrees, centred on the top, and its slightly wider pen hides the white rim beneath.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 78 * 16, 24 * 16);

    const double spoke = rim * 0.95;
    p.setPen(QPen(kWhite, spoke, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - r, c.y() + s * 0.02), QPointF(c.x() + r, c.y() + s * 0.02));
    p.drawLine(QPointF(c.x(), c.y() + s * 0.02), QPointF(c.x(), c.y() + r));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // Drawn after the spokes to cover their crossing. At 16 pixels the radius is 2.72 instead of
    // 2.08, so it still shows.
    const double hub = size <= 16 ? s * 0.17 : s * 0.13;
    p.drawEllipse(QPointF(c.x(), c.y() + s * 0.02), hub, hub);
    if (size >= 48) {
        p.setBrush(QColor(24, 24, 24));
        p.drawEllipse(QPointF(c.x(), c.y() + s * 0.02), hub * 0.45, hub * 0.45);
    }
    p.restore();
}

}  // namespace art
