/*
 * Paints the control diagrams, using the paint kit for the canvas, caps, bezels and arrow heads.
 * Each public function makes a transparent image, paints it in unscaled picture coordinates and
 * returns it, so the kit's drawing scale has to be set beforehand. Where a line must meet a
 * drop-down, its x is the list's centre in the panel minus the picture's own left edge, both kept
 * as constants here. Helpers such as endDot, knurledKnob and arcArrow leave their pen and brush on
 * the painter, so callers set both again before drawing on; paddleBlade restores what it found.
 */
#include "imagegen/control_art.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

#include "imagegen/paint_kit.h"

namespace art {
namespace {

// Places in the sub-panels (panel coordinates) that the diagrams point at: picture left
// edges and the centres of the drop-downs around them.
constexpr double kClutchLeft = 25;
// A list's centre is its left edge plus half its width: 15 + 77.5 = 92.5. In the picture, which
// starts at 25, that becomes x = 67.5. Moving a list in the panel means changing these numbers
// too.
constexpr double kClutchLeftList = 15 + 155 / 2.0;
constexpr double kClutchRightList = 190 + 155 / 2.0;

// The bars above and below the knob share this left edge, while the knob's own picture starts at
// 124. Both are needed to carry the knob's centre over into the bars' coordinates.
constexpr double kKnobBarLeft = 23;
constexpr double kKnobMiddleLeft = 124;
constexpr double kKnobMiddleWidth = 113;
constexpr double kKnobLeftList = 15 + 160 / 2.0;
constexpr double kKnobRightList = 185 + 160 / 2.0;

// The three targets in this picture's coordinates are 95 - 26 = 69 on the left, 270 - 26 = 244 on
// the right and 180 - 26 = 154 for the push list.
constexpr double kTurnPushLeft = 26;
constexpr double kTurnLeftList = 15 + 160 / 2.0;
constexpr double kTurnRightList = 190 + 160 / 2.0;
constexpr double kPushList = 15 + 330 / 2.0;

const QColor kLine(92, 92, 92);

// Round caps and joins let separately drawn strokes meet without notches.
QPen linePen(QColor c = kLine, double width = 1.6) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A faint disc of radius 5 under a solid one of 2.6. Callers centre it 5 pixels from the picture's
// edge, so the outer disc just touches that edge uncut.
void endDot(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kAccent, 60));
    p.drawEllipse(c, 5, 5);
    p.setBrush(kAccent);
    p.drawEllipse(c, 2.6, 2.6);
}

// The knob bars: a stem from the knob that forks left and right towards the two lists.
// `down` draws the stem from the top edge and the forks towards the bottom.
QImage knobBar(int width, int height, bool down) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // Mirrors y to height - y, so one set of coordinates serves both bars: a fork end at y = 5
    // lands at height - 5, and the stem then starts at the top edge.
    if (down) {
        p.translate(0, height);
        p.scale(1, -1);
    }
    // The stem is at 124 + 56.5 - 23 = 157.5, which continues the vertical line knobMiddle draws
    // through its centre as long as that picture is 113 wide. The forks end at 72 and 242.
    const double stem = kKnobMiddleLeft + kKnobMiddleWidth / 2 - kKnobBarLeft;
    const double left = kKnobLeftList - kKnobBarLeft;
    const double right = kKnobRightList - kKnobBarLeft;
    const double fork = height / 2.0;
    const double bend = 8;
    QPainterPath path;
    path.moveTo(stem, height);
    path.lineTo(stem, fork);
    // One stroke from the left list across to the right one. The two corners are rounded by
    // stopping `bend` short and curving through the corner point. The height must exceed 26, or
    // fork - bend is no longer beyond the end at y = 5 and the upright part vanishes.
    path.moveTo(left, 5);
    path.lineTo(left, fork - bend);
    path.quadTo(QPointF(left, fork), QPointF(left + bend, fork));
    path.lineTo(right - bend, fork);
    path.quadTo(QPointF(right, fork), QPointF(right, fork - bend));
    path.lineTo(right, 5);
    p.setPen(linePen());
    // The path is open, and a brush would fill the area between the forks.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    endDot(p, QPointF(left, 5));
    endDot(p, QPointF(right, 5));
    // The junction dot comes last so that it covers the crossing of stem and fork; endDot has left
    // the accent brush set.
    p.setPen(Qt::NoPen);
    p.setBrush(kLine);
    p.drawEllipse(QPointF(stem, fork), 3, 3);
    return image;
}

// Layers from the back: shadow, metal ring, teeth, cap. The shadow reaches r + 3 below the centre,
// so a caller must leave at least 3 pixels there to avoid clipping it.
void knurledKnob(QPainter& p, QPointF c, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(0, 0, 0), 150));
    p.drawEllipse(c + QPointF(0, 2), r + 1, r + 1);
    QLinearGradient ring(0, c.y() - r, 0, c.y() + r);
    ring.setColorAt(0, QColor(130, 130, 130));
    ring.setColorAt(1, QColor(40, 40, 40));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 150), 1.2));
    // The number of teeth follows the radius, which keeps their spacing at about 4 pixels: r = 40
    // gives 64 teeth over a circumference of about 251.
    const int teeth = int(r * 1.6);
    for (int i = 0; i < teeth; ++i) {
        const double a = i * 2 * M_PI / teeth;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * (r - 4), c + d * (r - 0.5));
    }
    // The cap ends at r - 6 and the teeth begin at r - 4, which leaves a narrow band of plain ring
    // between them.
    cap(p, c, r - 6, QColor(58, 58, 58));
}

// A blade shaped like the wheel's paddles, its inner side towards `inward`.
void paddleBlade(QPainter& p, const QRectF& box, bool mirrored) {
    // The mirroring below changes the painter's transform, so it is undone at the end together
    // with pen and brush.
    p.save();
    // Reflects x about the box's own centre, to 2 * centre - x, so the blade stays inside its box.
    // For a box from 200.5 to 284.5 the centre is 242.5, and 200.5 and 284.5 change places.
    if (mirrored) {
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    const double l = box.left(), t = box.top(), w = box.width(), h = box.height();
    QPainterPath blade;
    // Clockwise from the top left: the top edge, the straight side, the lower corner, then the
    // long curve back up the rounded side. Fixed offsets shape the corners, fractions of w and h
    // the curves, so a much smaller box distorts the outline.
    blade.moveTo(l + 14, t + 2);
    blade.quadTo(QPointF(l + w * 0.6, t - 2), QPointF(l + w, t + 10));
    blade.lineTo(l + w, t + h - 14);
    blade.quadTo(QPointF(l + w - 4, t + h), QPointF(l + w - 22, t + h - 2));
    blade.cubicTo(QPointF(l + 30, t + h - 8), QPointF(l + 3, t + h * 0.72),
                  QPointF(l + 1, t + h * 0.32));
    blade.quadTo(QPointF(l, t + 8), QPointF(l + 14, t + 2));
    QLinearGradient g(l, 0, l + w, 0);
    g.setColorAt(0, QColor(86, 86, 86));
    g.setColorAt(0.4, QColor(56, 56, 56));
    g.setColorAt(1, QColor(34, 34, 34));
    p.setPen(QPen(withAlpha(kWhite, 44), 1));
    p.setBrush(g);
    p.drawPath(blade);
    // Laid over the filled blade and clipped to its outline, before the accent edge and the grip
    // lines so that these stay clear of the pattern.
    carbonWeave(p, blade, 5, 9);
    QPainterPath edge;
    // Follows the blade's rounded side some 7 to 9 pixels inside the outline. Its control points
    // are tied to those of `blade`, so a change to one curve needs the same change in the other.
    edge.moveTo(l + 16, t + 9);
    edge.quadTo(QPointF(l + 7, t + 14), QPointF(l + 8, t + h * 0.32));
    edge.cubicTo(QPointF(l + 10, t + h * 0.68), QPointF(l + 32, t + h - 13),
                 QPointF(l + w - 22, t + h - 9));
    p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
    p.setPen(QPen(withAlpha(kWhite, 34), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // The grip lines start at 42% of the height and step down by 11: for a blade at y = 22
        // with height 176 they run from about 96 to 140.
        const double y = t + h * 0.42 + i * 11;
        p.drawLine(QPointF(l + w * 0.3, y), QPointF(l + w * 0.7, y - 4));
    }
    p.restore();
}

// A curved arrow along a circle arc, from `startDeg` sweeping `sweepDeg` (screen angles,
// clockwise positive), its head at the end.
void arcArrow(QPainter& p, QPointF c, double r, double startDeg, double sweepDeg, QColor colour) {
    QPainterPath arc;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt measures arc angles anticlockwise, while callers pass clockwise screen angles, hence the
    // minus signs on start and sweep.
    arc.arcMoveTo(box, -startDeg);
    arc.arcTo(box, -startDeg, -sweepDeg);
    p.setPen(linePen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    const double end = qDegreesToRadians(startDeg + sweepDeg);
    const QPointF tip = c + QPointF(std::cos(end), std::sin(end)) * r;
    // The head follows the tangent, a quarter turn ahead of the radius in the direction of travel.
    // A start of 200 with a sweep of -280 ends at -80, near the top, and the heading of -170
    // points left. The tip is then moved 3 pixels along the heading so the head sits over the end
    // of the stroke.
    const double heading = startDeg + sweepDeg + (sweepDeg > 0 ? 90 : -90);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(arrowHead(
        tip +
            QPointF(std::cos(qDegreesToRadians(heading)), std::sin(qDegreesToRadians(heading))) * 3,
        heading, 9, 9));
}

}  // namespace

// Draws from back to front: hub, paddles, then the short lines up to the lists. Only the hub
// follows the given size; the paddles keep fixed sizes and positions below the two lists.
QImage clutchDiagram(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double left = kClutchLeftList - kClutchLeft;
    const double right = kClutchRightList - kClutchLeft;
    const double mid = width / 2.0;

    // The wheel's hub between the two paddles, as seen from the driver's seat.
    const QPointF hub(mid, height * 0.46);
    // A pen of 10 on a radius of 66 makes a ring from 61 to 71, leaving a gap around the inner
    // face of radius 50.
    p.setPen(QPen(withAlpha(kWhite, 22), 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(hub, 66, 66);
    p.setPen(Qt::NoPen);
    QRadialGradient face(hub - QPointF(10, 16), 70);
    face.setColorAt(0, QColor(46, 46, 46));
    face.setColorAt(1, QColor(30, 30, 30));
    p.setBrush(face);
    p.drawEllipse(hub, 50, 50);
    brandMark(p, QRectF(hub.x() - 16, hub.y() - 12, 30, 22));

    const double bladeW = 84, bladeH = 176;
    // Each blade is centred under its list, the left one from 25.5 to 109.5. The top at 22 is also
    // where the connecting lines end, so the two values belong together.
    paddleBlade(p, QRectF(left - bladeW / 2, 22, bladeW, bladeH), false);
    paddleBlade(p, QRectF(right - bladeW / 2, 22, bladeW, bladeH), true);

    p.setPen(linePen());
    p.drawLine(QPointF(left, 5), QPointF(left, 22));
    p.drawLine(QPointF(right, 5), QPointF(right, 22));
    endDot(p, QPointF(left, 5));
    endDot(p, QPointF(right, 5));
    return image;
}

QImage knobTop(int width, int height) { return knobBar(width, height, false); }

QImage knobBottom(int width, int height) { return knobBar(width, height, true); }

// The knob with its turning directions. The vertical lines run to the top and bottom edges so that
// they join the stems of knobTop and knobBottom when the pictures are stacked.
QImage knobMiddle(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    // The 4 pixel margin holds the knob's shadow, which ends 1 pixel above the lower edge.
    const double r = height / 2.0 - 4;
    p.setPen(linePen());
    p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), c.y() - r));
    p.drawLine(QPointF(c.x(), c.y() + r), QPointF(c.x(), height));
    // The side lines stop at 14 because the arrow heads, tip at 2 and length 10, have their base
    // at 12; the round cap closes most of the gap.
    p.drawLine(QPointF(14, c.y()), QPointF(c.x() - r - 4, c.y()));
    p.drawLine(QPointF(c.x() + r + 4, c.y()), QPointF(width - 14, c.y()));
    knurledKnob(p, c, r);
    p.setPen(QPen(kAccent, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -(r - 9)));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(arrowHead(QPointF(2, c.y()), 180, 10, 10));
    p.drawPath(arrowHead(QPointF(width - 2, c.y()), 0, 10, 10));
    return image;
}

QImage multiSwitchPad(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    // Sized by the width alone, so the picture should be square. The margin of 3 is exactly what
    // the knob's shadow needs below.
    const double r = width / 2.0 - 3;
    knurledKnob(p, c, r);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 2;
        // The same angle places the tip and turns the head, so each arrow points outwards: i = 1
        // gives 90 degrees, which is down on the screen. The tips at r - 11 stay on the cap, whose
        // radius is r - 6.
        p.drawPath(arrowHead(c + QPointF(std::cos(a), std::sin(a)) * (r - 11), i * 90.0, 8, 11));
    }
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(c, 4, 4);
    return image;
}

QImage multiSwitchTurnPush(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double left = kTurnLeftList - kTurnPushLeft;
    const double right = kTurnRightList - kTurnPushLeft;
    const double push = kPushList - kTurnPushLeft;

    // The encoder from the side: a knurled drum on a collar.
    const QRectF drum(push - 42, 30, 84, 30);
    QLinearGradient metal(drum.left(), 0, drum.right(), 0);
    metal.setColorAt(0, QColor(36, 36, 36));
    metal.setColorAt(0.35, QColor(132, 132, 132));
    metal.setColorAt(0.5, QColor(150, 150, 150));
    metal.setColorAt(1, QColor(30, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    // The collar goes first, because the drum overlaps its top 2 pixels.
    p.drawRoundedRect(QRectF(push - 30, 58, 60, 14), 3, 3);
    p.setBrush(metal);
    p.drawRoundedRect(drum, 5, 5);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 140), 1.3));
    for (int i = -9; i <= 9; ++i) {
        // Equal steps of 9 degrees projected by the sine make the ribs crowd towards the sides, as
        // on a round drum: about 6.3 pixels apart in the middle and 1.5 at the edge. At i = 9 the
        // offset is 39.5, inside the drum's half width of 42.
        const double x = push + 40 * std::sin(i * M_PI / 20);
        p.drawLine(QPointF(x, drum.top() + 2), QPointF(x, drum.bottom() - 2));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    // The ellipse is centred on the drum's top edge and hides the straight edge and upper rib
    // ends, which gives the drum its round top.
    p.drawEllipse(QRectF(drum.left(), drum.top() - 8, drum.width(), 16));
    p.setBrush(QColor(84, 84, 84));
    p.drawEllipse(QRectF(drum.left() + 10, drum.top() - 5, drum.width() - 20, 10));

    // Turning left and right, towards the two lists above.
    QPainterPath turnLeft;
    turnLeft.moveTo(drum.left() - 8, 45);
    // The control points make the curve leave the drum horizontally and arrive at the list
    // vertically, in line with the arrow head. It ends at 14, just inside the head, whose base is
    // at 15.
    turnLeft.cubicTo(QPointF(left + 30, 45), QPointF(left, 40), QPointF(left, 14));
    QPainterPath turnRight;
    turnRight.moveTo(drum.right() + 8, 45);
    turnRight.cubicTo(QPointF(right - 30, 45), QPointF(right, 40), QPointF(right, 14));
    p.setPen(linePen(kWhite, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(turnLeft);
    p.drawPath(turnRight);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(arrowHead(QPointF(left, 4), -90, 11, 11));
    p.drawPath(arrowHead(QPointF(right, 4), -90, 11, 11));
    // The two arcs mirror each other: 180 - 200 = -20 for the start, with the opposite sweep. They
    // run over the top, the left one anticlockwise and the right one clockwise.
    arcArrow(p, QPointF(left + 36, 80), 14, 200, -280, kAccent);
    arcArrow(p, QPointF(right - 36, 80), 14, -20, 280, kAccent);

    // Pressing down, towards the list below.
    p.setPen(linePen(kWhite, 2));
    // Starts 4 pixels below the collar and ends at the base of the head: tip at height - 3, length
    // 11.
    p.drawLine(QPointF(push, 76), QPointF(push, height - 14));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(arrowHead(QPointF(push, height - 3), 90, 11, 11));
    return image;
}

QImage toggleDiagram(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // The up and down lists' centres lie 5 pixels below the top and 8 above the bottom.
    const double up = 5, down = height - 8;
    // The switch stays 25 pixels from the left whatever the width; extra width only lengthens the
    // pointing lines.
    const QPointF c(25, height / 2.0);
    bezel(p, c, 23);
    p.setPen(QPen(QColor(70, 70, 70), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 17, 17);
    cap(p, c, 11, QColor(150, 150, 150));

    // The lever up, its other position faint.
    QLinearGradient lever(c.x() - 4, 0, c.x() + 4, 0);
    lever.setColorAt(0, QColor(120, 120, 120));
    lever.setColorAt(0.5, QColor(240, 240, 240));
    lever.setColorAt(1, QColor(110, 110, 110));
    p.setPen(Qt::NoPen);
    // The faint lever is painted first, so the solid one covers it where their ends meet at the
    // centre. Both reach 3 pixels past the height of their pointing line.
    p.setBrush(withAlpha(kWhite, 46));
    p.drawRoundedRect(QRectF(c.x() - 4, c.y(), 8, down - c.y() + 3), 4, 4);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 140), 0.8));
    p.setBrush(lever);
    p.drawRoundedRect(QRectF(c.x() - 4, up - 3, 8, c.y() - up + 3), 4, 4);

    // Each position points at its list on the right.
    const double tip = width - 1;
    p.setPen(linePen(kLine, 1.6));
    // Begins 4 pixels clear of the lever, whose half width is 4, and stops at the base of the 9
    // pixel arrow head.
    p.drawLine(QPointF(c.x() + 8, up), QPointF(tip - 9, up));
    p.drawLine(QPointF(c.x() + 8, down), QPointF(tip - 9, down));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(arrowHead(QPointF(tip, up), 0, 9, 9));
    p.drawPath(arrowHead(QPointF(tip, down), 0, 9, 9));
    return image;
}

}  // namespace art
