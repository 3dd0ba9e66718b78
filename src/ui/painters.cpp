/*
 * Draws rounded labels, discs and ringed discs into new transparent images. The three painters
 * follow one course: make a blank image, return it at once if it is null, turn on smoothing and
 * the half-pixel shift, paint the fill, then stroke the outline over it. The first outline's box
 * starts at half the pen width, because a stroke spreads equally to both sides of its path.
 */
#include "ui/painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

QImage blankImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this fill the area outside the shape would show
    // leftovers.
    image.fill(Qt::transparent);
    return image;
}

void preparePainter(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Integer coordinates are pixel centres in this geometry; Qt puts them on pixel corners.
    painter.translate(0.5, 0.5);
}

QPen strokePen(const QColor& color, int width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Qt angles grow counter-clockwise; ours grow clockwise on screen.
void arc(QPainterPath& path, qreal left, qreal top, qreal width, qreal height, qreal start,
         qreal sweep)
{
    const QRectF box(left, top, width, height);
    // arcTo joins the current point to the arc's start with a line, so an empty path must first
    // move there or it would gain a line from the origin.
    if (path.elementCount() == 0)
        path.arcMoveTo(box, -start);
    path.arcTo(box, -start, -sweep);
}

void line(QPainterPath& path, qreal x1, qreal y1, qreal x2, qreal y2)
{
    path.lineTo(x1, y1);
    path.lineTo(x2, y2);
}

void ellipse(QPainter& painter, int left, int top, int size)
{
    // Callers pass sizes such as dia - 2 * p, which turn negative for a wide pen; such an ellipse
    // is left out.
    if (size > 0)
        painter.drawEllipse(QRectF(left, top, size, size));
}

}  // namespace

QImage PaintLabelA(int radius, int penwidth, int Width, int Height, const QColor& color1,
                   const QColor& color2, const QColor& color3)
{
    QImage image = blankImage(Width, Height);
    if (image.isNull())
        return image;
    const int R = radius;
    const int p = penwidth;
    const int w = Width - 2;
    const int h = Height - 2;
    // With R 10 and p 2, r is 9: the top right arc's box starts at w - 20 and is 18 wide, so it
    // ends at w - 2, where the straight side at w - p runs.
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

QImage PaintCircle(int dia, int penwidth, const QColor& color1, const QColor& color2)
{
    QImage image = blankImage(dia, dia);
    if (image.isNull())
        return image;
    const int p = penwidth;
    // A pen as wide as the disc leaves the fill its full diameter; with dia 10 and p 10 the
    // outline's size is -10, and ellipse() skips it.
    const int d = p < dia ? dia - 2 * p : dia;
    const int q = p / 2;

    QPainter painter(&image);
    preparePainter(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color2);
    ellipse(painter, q, q, d);
    if (p > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(color1, p));
        ellipse(painter, q, q, dia - 2 * p);
    }
    return image;
}

QImage PaintDonut(int dia, int penwidth1, int penwidth2, const QColor& color1,
                  const QColor& color2, const QColor& color3)
{
    QImage image = blankImage(dia, dia);
    if (image.isNull())
        return image;
    const int p1 = penwidth1;
    const int p2 = penwidth2;
    const int d = p1 < dia ? dia - 2 * p1 : dia;
    const int q = p1 / 2;

    QPainter painter(&image);
    preparePainter(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color3);
    ellipse(painter, q, q, d);
    if (p1 > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(color1, p1));
        ellipse(painter, q, q, dia - 2 * p1);
        // The second ring depends on the first: with p1 zero it is left out whatever p2 holds.
        if (p2 > 0) {
            painter.setPen(strokePen(color2, p2));
            ellipse(painter, p2 / 2 - 1, p2 / 2 - 1, dia - 2 * p2 - 1);
        }
    }
    return image;
}
