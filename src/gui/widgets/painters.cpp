#include "gui/widgets/painters.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>

namespace {

// A ratio below 1 would lose pixels of the figure, and no screen has one.
qreal usable(qreal ratio) { return ratio > 1 ? ratio : 1; }

// The image of a width x height figure at ratio: its painter draws in figure coordinates.
QImage sizedImage(int width, int height, qreal ratio, QImage::Format format) {
    QImage image(qCeil(width * ratio), qCeil(height * ratio), format);
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage blankImage(int width, int height, qreal ratio) {
    if (width <= 0 || height <= 0) return {};
    QImage image = sizedImage(width, height, ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void preparePainter(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Integer coordinates are pixel centres in this geometry; Qt puts them on pixel corners.
    painter.translate(0.5, 0.5);
}

QPen strokePen(const QColor& color, int width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Qt angles grow counter-clockwise; ours grow clockwise on screen.
void arc(QPainterPath& path, qreal left, qreal top, qreal width, qreal height, qreal start,
         qreal sweep) {
    const QRectF box(left, top, width, height);
    if (path.elementCount() == 0) path.arcMoveTo(box, -start);
    path.arcTo(box, -start, -sweep);
}

void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2) {
    path.lineTo(x1, y1);
    path.lineTo(x2, y2);
}

void ellipse(QPainter& painter, int left, int top, int size) {
    if (size > 0) painter.drawEllipse(QRectF(left, top, size, size));
}

}  // namespace

qreal paintRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

QImage PaintLabelA(int radius, int penwidth, int Width, int Height, const QColor& color1,
                   const QColor& color2, const QColor& color3, qreal ratio) {
    QImage image = blankImage(Width, Height, usable(ratio));
    if (image.isNull()) return image;
    const int R = radius;
    const int p = penwidth;
    const int w = Width - 2;
    const int h = Height - 2;
    const int r = p < R ? R - p / 2 : R;

    QPainter painter(&image);
    preparePainter(painter);

    QPainterPath fill;
    arc(fill, p, p, 2 * r, 2 * r, 180, 90);
    line(fill, p + r, p, w - r - p, p);
    arc(fill, w - 2 * R, p, 2 * r, 2 * r, 270, 90);
    line(fill, w - p, p + r, w - p, h - r - p);
    arc(fill, w - 2 * R, h - 2 * R, 2 * r, 2 * r, 0, 90);
    line(fill, w - r - p, h - p, p + r, h - p);
    arc(fill, p, h - 2 * R, 2 * r, 2 * r, 90, 90);
    line(fill, p, h - r - p, p, p + r);
    fill.closeSubpath();

    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, color2);
    gradient.setColorAt(1, color3);
    painter.fillPath(fill, gradient);

    if (p > 0) {
        const int q = p / 2;
        QPainterPath border;
        arc(border, q, q, 2 * R, 2 * R, 180, 90);
        line(border, R + q, q, w - q - R, q);
        arc(border, w - 2 * R - q, q, 2 * R, 2 * R, 270, 90);
        line(border, w - q, R + q, w - q, h - q - R);
        arc(border, w - 2 * R - q, h - 2 * R - q, 2 * R, 2 * R, 0, 90);
        line(border, w - q - R, h - q, R + q, h - q);
        arc(border, q, h - 2 * R - q, 2 * R, 2 * R, 90, 90);
        line(border, q, h - q - R, q, R + q);
        border.closeSubpath();
        painter.strokePath(border, strokePen(color1, p));
    }
    return image;
}

QPixmap SharedLabelA(int radius, int penwidth, int Width, int Height, const QColor& color1,
                     const QColor& color2, const QColor& color3, qreal ratio) {
    using Key = std::array<quint64, 8>;
    static std::map<Key, QPixmap> shared;
    ratio = usable(ratio);
    const Key key{static_cast<quint64>(qRound(ratio * 1000)),
                  static_cast<quint64>(radius),
                  static_cast<quint64>(penwidth),
                  static_cast<quint64>(Width),
                  static_cast<quint64>(Height),
                  color1.rgba64(),
                  color2.rgba64(),
                  color3.rgba64()};
    const auto it = shared.find(key);
    if (it != shared.end()) return it->second;
    // Figures that only this table still holds are painted again if asked for later.
    for (auto i = shared.begin(); i != shared.end();)
        i = i->second.isDetached() ? shared.erase(i) : std::next(i);
    const QPixmap figure = QPixmap::fromImage(
        PaintLabelA(radius, penwidth, Width, Height, color1, color2, color3, ratio));
    shared.emplace(key, figure);
    return figure;
}

namespace {

// Coverage of each shape of a disc figure, painted once per geometry with QPainter and
// tinted per call: a palette drag repaints two discs on every pointer move, and tinting
// costs a tenth of rasterising the antialiased ellipses again.
struct DiscMasks {
    QImage fill;
    QImage ring1;
    QImage ring2;
};

// dia, penwidth1, penwidth2 (-1 for PaintCircle), the ratio in thousandths.
using DiscKey = std::array<int, 4>;

qreal keyRatio(const DiscKey& key) { return key[3] / 1000.0; }

QImage blankMask(int dia, qreal ratio) {
    QImage mask = sizedImage(dia, dia, ratio, QImage::Format_Alpha8);
    mask.fill(0);
    return mask;
}

void paintEllipseMask(QImage& mask, int left, int top, int size, int penwidth) {
    if (size <= 0) return;
    QPainter painter(&mask);
    preparePainter(painter);
    if (penwidth > 0) {
        painter.setPen(strokePen(Qt::white, penwidth));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
    }
    ellipse(painter, left, top, size);
}

DiscMasks makeMasks(const DiscKey& key) {
    const int dia = key[0];
    const int p1 = key[1];
    const int p2 = key[2];
    const qreal ratio = keyRatio(key);
    DiscMasks masks{blankMask(dia, ratio), blankMask(dia, ratio), blankMask(dia, ratio)};
    const int d = p1 < dia ? dia - 2 * p1 : dia;
    const int q = p1 / 2;
    paintEllipseMask(masks.fill, q, q, d, 0);
    if (p1 > 0) {
        paintEllipseMask(masks.ring1, q, q, dia - 2 * p1, p1);
        if (p2 > 0) paintEllipseMask(masks.ring2, p2 / 2 - 1, p2 / 2 - 1, dia - 2 * p2 - 1, p2);
    }
    return masks;
}

const DiscMasks& discMasks(const DiscKey& key) {
    // Per thread, since QPainter work may happen off the window thread in tools.
    thread_local std::map<DiscKey, DiscMasks> cache;
    constexpr std::size_t kMaxShapes = 64;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= kMaxShapes) cache.clear();
    return cache.emplace(key, makeMasks(key)).first->second;
}

// Each channel of the premultiplied pixel x times a / 255, rounded, two channels per
// multiplication: the raster engine's own arithmetic.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// One row of one layer, source-over. No branch on empty coverage: it gives a zero source,
// which leaves the pixel as it is. The pointers never alias, so the row vectorises.
void tintRow(std::uint32_t* __restrict out, const uchar* __restrict coverage, int n,
             std::uint32_t colour) {
    for (int x = 0; x < n; ++x) {
        const std::uint32_t source = byteMul(colour, coverage[x]);
        out[x] = source + byteMul(out[x], 255 - (source >> 24));
    }
}

struct Layer {
    const QImage* mask;
    QColor colour;
};

// Paints the layers back to front, each its colour through its mask, source-over. The
// image has the masks' size and ratio.
QImage tint(const DiscMasks& masks, std::initializer_list<Layer> layers) {
    const int side = masks.fill.width();
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(masks.fill.devicePixelRatio());
    image.fill(0);
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    for (const Layer& layer : layers) {
        if (layer.colour.alpha() == 0) continue;
        const std::uint32_t colour = qPremultiply(layer.colour.rgba());
        for (int y = 0; y < side; ++y)
            tintRow(pixels + y * stride, layer.mask->constScanLine(y), side, colour);
    }
    return image;
}

DiscKey discKey(int dia, int penwidth1, int penwidth2, qreal ratio) {
    return {dia, penwidth1, penwidth2, qRound(usable(ratio) * 1000)};
}

}  // namespace

QImage PaintCircle(int dia, int penwidth, const QColor& color1, const QColor& color2, qreal ratio) {
    if (dia <= 0) return {};
    const DiscMasks& masks = discMasks(discKey(dia, penwidth, -1, ratio));
    return tint(masks, {{&masks.fill, color2}, {&masks.ring1, color1}});
}

QImage PaintDonut(int dia, int penwidth1, int penwidth2, const QColor& color1, const QColor& color2,
                  const QColor& color3, qreal ratio) {
    if (dia <= 0) return {};
    const DiscMasks& masks = discMasks(discKey(dia, penwidth1, penwidth2, ratio));
    return tint(masks, {{&masks.fill, color3}, {&masks.ring1, color1}, {&masks.ring2, color2}});
}
