/*
 * Paints the steering wheel in layers, from back to front: paddles, body, rev lights, hub face,
 * the remaining controls and a small caption. The body and hub use fixed coordinates around the
 * mirror axis, while the controls take their places from kWheelMarkers. The left half of the body
 * is the one described in numbers; the right half is its reflection. Since later layers cover
 * earlier ones, the order of the calls in wheel() decides what stays visible.
 */
#include "imagegen/wheel_art.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>
#include <QtMath>

#include "imagegen/paint_kit.h"

namespace art {
namespace {

// The wheel's mirror axis: halfway between the two paddle boxes' inner edges.
constexpr double kAxis = (98.0 + 666.0) / 2;

// The body's outline: a yoke with raised shoulders and a shallow arch at the bottom.
QPainterPath bodyOutline() {
    // Runs from the top centre down the left side to the bottom centre, starting and ending on the
    // axis so that the mirrored half meets it without a gap.
    QPainterPath left;
    left.moveTo(kAxis, 30);
    left.cubicTo(QPointF(300, 30), QPointF(220, 16), QPointF(150, 16));
    left.cubicTo(QPointF(108, 16), QPointF(90, 40), QPointF(90, 86));
    left.lineTo(90, 352);
    left.cubicTo(QPointF(90, 398), QPointF(112, 416), QPointF(156, 416));
    left.lineTo(222, 416);
    left.cubicTo(QPointF(262, 416), QPointF(290, 404), QPointF(kAxis, 402));

    QPainterPath outline = left;
    // The scale applies to a point before the translation, so x becomes 764 - x: the left edge at
    // 90 lands at 674.
    const QTransform flip = QTransform::fromTranslate(2 * kAxis, 0).scale(-1, 1);
    // Reversed, the right half starts at the bottom centre, where the left half ends. Unreversed,
    // connectPath would draw a line up through the middle of the wheel.
    const QPainterPath right = flip.map(left).toReversed();
    outline.connectPath(right);
    outline.closeSubpath();
    return outline;
}

// The leather of the left grip; the right grip is its mirror image.
QPainterPath gripOutline() {
    // The first curve and the outer edge at x = 90 repeat numbers from bodyOutline, so a change to
    // the shoulder there has to be made here too.
    QPainterPath grip;
    grip.moveTo(150, 16);
    grip.cubicTo(QPointF(108, 16), QPointF(90, 40), QPointF(90, 86));
    grip.lineTo(90, 246);
    grip.cubicTo(QPointF(104, 252), QPointF(126, 250), QPointF(134, 236));
    grip.lineTo(134, 96);
    grip.cubicTo(QPointF(134, 60), QPointF(138, 30), QPointF(150, 16));
    grip.closeSubpath();
    return grip;
}

// Draws a left-hand paddle. For the right one the painter is mirrored about the box's own centre,
// which maps the box onto itself and swaps its inner and outer edges.
void paddle(QPainter& p, const QRectF& box, bool right) {
    p.save();
    if (right) {
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    const double l = box.left(), t = box.top(), w = box.width(), h = box.height();
    QPainterPath blade;
    blade.moveTo(l + 18, t + 2);
    // The blade runs 8 pixels past the box's inner edge so that the body, painted later, hides its
    // end. With that edge at 98 the blade reaches 106, while the body starts at 90.
    blade.quadTo(QPointF(l + w * 0.6, t - 2), QPointF(l + w + 8, t + 10));
    blade.lineTo(l + w + 8, t + h - 18);
    blade.quadTo(QPointF(l + w + 2, t + h + 1), QPointF(l + w - 22, t + h - 2));
    blade.cubicTo(QPointF(l + 40, t + h - 8), QPointF(l + 4, t + h * 0.72),
                  QPointF(l + 2, t + h * 0.32));
    blade.quadTo(QPointF(l + 1, t + 10), QPointF(l + 18, t + 2));

    QLinearGradient g(l, 0, l + w, 0);
    g.setColorAt(0, QColor(78, 78, 78));
    g.setColorAt(0.35, QColor(52, 52, 52));
    g.setColorAt(1, QColor(30, 30, 30));
    p.setPen(QPen(withAlpha(kWhite, 36), 1));
    p.setBrush(g);
    p.drawPath(blade);
    carbonWeave(p, blade, 5, 9);

    // Follows the blade's outer contour about 8 pixels inside it and stays open towards the wheel.
    QPainterPath edge;
    edge.moveTo(l + 20, t + 10);
    edge.quadTo(QPointF(l + 9, t + 16), QPointF(l + 10, t + h * 0.32));
    edge.cubicTo(QPointF(l + 12, t + h * 0.7), QPointF(l + 44, t + h - 16),
                 QPointF(l + w - 22, t + h - 10));
    p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);

    // Pull direction: ribs where the finger rests.
    p.setPen(QPen(withAlpha(kWhite, 34), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double y = t + h * 0.42 + i * 12;
        p.drawLine(QPointF(l + 30, y), QPointF(l + 62, y - 4));
    }
    p.restore();
}

void body(QPainter& p) {
    const QPainterPath outline = bodyOutline();
    p.save();
    // Drop shadow under the wheel.
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Six faint copies, shifted down by 9 to 1.5 pixels, add up to about 32% black where they
        // all overlap and thin out towards the lower rim, which gives a soft edge without a blur.
        p.setBrush(withAlpha(QColor(0, 0, 0), 16));
        p.drawPath(outline.translated(0, i * 1.5));
    }

    QLinearGradient shell(0, 16, 0, 416);
    shell.setColorAt(0, QColor(50, 50, 50));
    shell.setColorAt(0.5, QColor(34, 34, 34));
    shell.setColorAt(1, QColor(24, 24, 24));
    p.setPen(QPen(withAlpha(kWhite, 40), 1.2));
    p.setBrush(shell);
    p.drawPath(outline);
    carbonWeave(p, outline, 7, 5);
    // A raised face inside the shell's edge.
    QPainterPath face = outline;
    // The nested save limits this clip to the two face lines.
    p.save();
    p.setClipPath(outline);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 120), 2));
    p.setBrush(Qt::NoBrush);
    // Shrinks the outline about (382, 216), read from right to left: move that point to the
    // origin, scale, move back. The left edge goes from 90 to 97.3 and the top from 16 to 25.
    const QTransform inset =
        QTransform::fromTranslate(kAxis, 216).scale(0.975, 0.955).translate(-kAxis, -216);
    face = inset.map(outline);
    p.drawPath(face);
    // A light line just below the dark one makes the edge look raised.
    p.setPen(QPen(withAlpha(kWhite, 16), 1));
    p.drawPath(face.translated(0, 1.5));
    p.restore();

    const QPainterPath leftGrip = gripOutline();
    const QTransform flip = QTransform::fromTranslate(2 * kAxis, 0).scale(-1, 1);
    // The path is mirrored here, not the painter, so the gradients below run from left to right on
    // both grips. The highlight falls at x = 117 on the left and 641 on the right, as if lit from
    // the same side.
    for (const QPainterPath& grip : {leftGrip, flip.map(leftGrip)}) {
        QLinearGradient leather(0, 16, 0, 250);
        leather.setColorAt(0, QColor(40, 40, 40));
        leather.setColorAt(1, QColor(22, 22, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(leather);
        p.drawPath(grip);
        // Rounded like a rim: lit along its middle, falling off to both edges.
        const QRectF span = grip.boundingRect();
        QLinearGradient round(span.left(), 0, span.right(), 0);
        round.setColorAt(0, withAlpha(QColor(0, 0, 0), 90));
        round.setColorAt(0.45, withAlpha(kWhite, 16));
        round.setColorAt(1, withAlpha(QColor(0, 0, 0), 110));
        p.setBrush(round);
        p.drawPath(grip);
        // Perforated leather.
        p.save();
        p.setClipPath(grip);
        p.setBrush(withAlpha(QColor(0, 0, 0), 110));
        const QRectF area = grip.boundingRect();
        // Every second row is shifted by half a hole spacing. The grip's top is 16, so the rows
        // lie at 20, 26, 32 and so on; dividing by 6 gives 3, 4, 5, and the odd ones move 3 pixels
        // right.
        for (double y = area.top() + 4; y < area.bottom(); y += 6)
            for (double x = area.left() + ((int(y) / 6) % 2 ? 3 : 0); x < area.right(); x += 6)
                p.drawEllipse(QPointF(x, y), 0.9, 0.9);
        p.restore();
    }
    // Contrast stitching along the inner edge of each grip.
    QPainterPath seam;
    // Keeps about 5 pixels inside the grip's inner edge (129 against 134) and must move with
    // gripOutline.
    seam.moveTo(146, 22);
    seam.cubicTo(QPointF(136, 40), QPointF(129, 62), QPointF(129, 96));
    seam.lineTo(129, 234);
    seam.cubicTo(QPointF(124, 244), QPointF(108, 247), QPointF(92, 242));
    p.setPen(QPen(kAccent, 1.4, Qt::DashLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(seam);
    p.drawPath(flip.map(seam));

    // Lit upper edge of the shell.
    p.setClipPath(outline);
    // Shifted down by 1.5, the 2 pixel line covers 0.5 to 2.5 pixels below the outline. At the top
    // that is inside the clip and shows; at the bottom it is outside and disappears.
    p.setPen(QPen(withAlpha(kWhite, 50), 2));
    p.drawPath(outline.translated(0, 1.5));
    p.restore();

    // Top-centre marker, as on a racing rim.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(kAxis - 10, 30, 20, 5), 1.5, 1.5);
}

// A row of rev lights in a glass strip between the two toggle switches.
void revLights(QPainter& p) {
    const QRectF strip(kAxis - 100, 49, 200, 24);
    p.setPen(QPen(withAlpha(kWhite, 30), 1));
    p.setBrush(QColor(8, 8, 8));
    p.drawRoundedRect(strip, 12, 12);
    constexpr int kLights = 10;
    for (int i = 0; i < kLights; ++i) {
        // Lights 0 to 3 are green, 4 to 6 accent coloured and 7 to 9 red. Only the first three are
        // drawn bright, so the fourth green one looks unlit.
        const QColor tint = i < 4 ? QColor(40, 220, 80) : i < 7 ? kAccent : QColor(240, 50, 40);
        // The centres run from 19 to 181 across the 200 pixel strip, leaving 19 pixels at both
        // ends.
        const QPointF c(strip.left() + 19 + i * 18, strip.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(tint, i < 3 ? 230 : 70));
        p.drawEllipse(c, 5, 5);
        p.setBrush(withAlpha(kWhite, i < 3 ? 120 : 30));
        p.drawEllipse(c + QPointF(-1.5, -1.5), 1.5, 1.5);
    }
}

// The hub's face in the middle of the wheel, with the brand on it.
void hubBoss(QPainter& p) {
    const QPointF c(kAxis, 222);
    p.save();
    p.setPen(Qt::NoPen);
    QRadialGradient shadow(c + QPointF(0, 6), 100);
    // The colour is constant out to the first stop, so the shadow fades only between radius 80 and
    // 100, most of it hidden under the 92 pixel ring.
    shadow.setColorAt(0.8, withAlpha(QColor(0, 0, 0), 120));
    shadow.setColorAt(1, Qt::transparent);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 6), 100, 100);

    QLinearGradient ring(0, c.y() - 92, 0, c.y() + 92);
    ring.setColorAt(0, QColor(96, 96, 96));
    ring.setColorAt(0.5, QColor(44, 44, 44));
    ring.setColorAt(1, QColor(20, 20, 20));
    // Filled as a whole disc; the 86 pixel face painted over it leaves a 6 pixel ring.
    p.setBrush(ring);
    p.drawEllipse(c, 92, 92);
    QRadialGradient face(c - QPointF(20, 30), 120);
    face.setColorAt(0, QColor(46, 46, 46));
    face.setColorAt(1, QColor(22, 22, 22));
    p.setBrush(face);
    p.drawEllipse(c, 86, 86);
    QPainterPath disc;
    disc.addEllipse(c, 86, 86);
    carbonWeave(p, disc, 6, 10);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 3));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so this
    // spans 225 to 315 degrees: the quarter centred on the bottom.
    p.drawArc(QRectF(c.x() - 72, c.y() - 72, 144, 144), 225 * 16, 90 * 16);
    p.setPen(QPen(withAlpha(kWhite, 26), 1));
    p.drawEllipse(c, 72, 72);

    brandMark(p, QRectF(c.x() - 26, c.y() - 44, 46, 34));
    p.setPen(QColor(220, 220, 220));
    p.setFont(uiFont(22, QFont::Bold));
    p.drawText(QRectF(c.x() - 80, c.y() + 2, 160, 30), Qt::AlignCenter, QStringLiteral("VORN HUB"));
    p.restore();
}

// The radius comes from the width alone, so the box is taken to be square. The bezel reaches 6
// pixels beyond it: a 40 pixel box gets a bezel of radius 26.
void pushButton(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    const double r = box.width() / 2;
    bezel(p, c, r + 6);
    cap(p, c, r - 0.5, QColor(62, 62, 62));
    p.setPen(QPen(withAlpha(kWhite, 70), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r - 6, r - 6);
}

void toggleSwitch(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    const double r = box.width() / 2;
    bezel(p, c, r + 5);
    // A lit ring that the LED colour marker covers, then the chrome nut and its lever.
    p.setPen(QPen(QColor(70, 70, 70), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r - 2, r - 2);
    cap(p, c, r - 5, QColor(150, 150, 150));
    QLinearGradient lever(c.x() - 3, 0, c.x() + 3, 0);
    lever.setColorAt(0, QColor(120, 120, 120));
    lever.setColorAt(0.5, QColor(235, 235, 235));
    lever.setColorAt(1, QColor(110, 110, 110));
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 120), 0.8));
    p.setBrush(lever);
    // The lever starts 3 pixels inside the top of the circle and ends 2 pixels below the centre,
    // so it seems to stand up out of the nut.
    p.drawRoundedRect(QRectF(c.x() - 3, c.y() - r + 3, 6, r - 1), 3, 3);
}

// A thumbwheel in a recess, ridged and shaded as a cylinder turning about a level axis.
void thumbwheel(QPainter& p, const QRectF& box) {
    // Only the box's centre is used; the recess and drum have fixed sizes whatever the marker
    // measures.
    const QPointF c = box.center();
    const QRectF recess(c.x() - 24, c.y() - 36, 48, 72);
    p.setPen(QPen(withAlpha(kWhite, 40), 1));
    p.setBrush(QColor(10, 10, 10));
    p.drawRoundedRect(recess, 12, 12);
    const QRectF drum(c.x() - 16, c.y() - 31, 32, 62);
    QLinearGradient shade(0, drum.top(), 0, drum.bottom());
    shade.setColorAt(0, QColor(20, 20, 20));
    shade.setColorAt(0.45, QColor(104, 104, 104));
    shade.setColorAt(0.55, QColor(96, 96, 96));
    shade.setColorAt(1, QColor(18, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(drum, 6, 6);
    for (int i = -6; i <= 6; ++i) {
        // Equal turning angles are projected with a sine, so ridges crowd together towards the
        // ends: the first lies 6 pixels from the middle, while the fifth and sixth are only 2
        // apart. They also fade, from alpha 140 to 44.
        const double y = c.y() + 27 * std::sin(i * M_PI / 14);
        const int alpha = 140 - std::abs(i) * 16;
        p.setPen(QPen(withAlpha(QColor(0, 0, 0), alpha), 1.6));
        p.drawLine(QPointF(drum.left() + 2, y), QPointF(drum.right() - 2, y));
    }
    p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(drum.left() + 6, c.y()), QPointF(drum.right() - 6, c.y()));
}

// The seven-way switch: a knurled encoder ring around a four-way cap.
void multiSwitch(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    // The margin of 4 keeps the shadow in the box too: it is 1 pixel larger and 2 pixels lower, so
    // it reaches r + 3.
    const double r = box.width() / 2 - 4;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(0, 0, 0), 140));
    p.drawEllipse(c + QPointF(0, 2), r + 1, r + 1);
    QLinearGradient ring(0, c.y() - r, 0, c.y() + r);
    ring.setColorAt(0, QColor(120, 120, 120));
    ring.setColorAt(1, QColor(36, 36, 36));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 150), 1.3));
    for (int i = 0; i < 36; ++i) {
        // The 36 notches stand 10 degrees apart and stay outside the cap, whose radius is r - 7.
        const double a = i * 2 * M_PI / 36;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * (r - 5), c + d * (r - 0.5));
    }
    cap(p, c, r - 7, QColor(56, 56, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    // Angles grow clockwise because y points down, which matches arrowHead: i = 1 puts the tip
    // below the centre and points it down.
    for (int i = 0; i < 4; ++i)
        p.drawPath(arrowHead(c + QPointF(std::cos(i * M_PI / 2), std::sin(i * M_PI / 2)) * (r - 10),
                             i * 90.0, 4.5, 6));
    p.setBrush(kAccent);
    p.drawEllipse(c, 3, 3);
}

}  // namespace

// The size sets only the canvas. The shapes keep their coordinates, so another size would crop the
// wheel or add empty space instead of scaling it.
QImage wheel(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);

    // Paddles need a pass of their own before the body, which has to cover their inner ends.
    for (const WheelMarker& m : kWheelMarkers)
        if (m.kind == Control::Paddle) paddle(p, m.box, m.box.center().x() > kAxis);
    body(p);
    revLights(p);
    hubBoss(p);
    for (const WheelMarker& m : kWheelMarkers) {
        switch (m.kind) {
            case Control::Button:
                pushButton(p, m.box);
                break;
            case Control::Toggle:
                toggleSwitch(p, m.box);
                break;
            case Control::Knob:
                thumbwheel(p, m.box);
                break;
            case Control::MultiSwitch:
                multiSwitch(p, m.box);
                break;
            // Already painted beneath the body; drawing it here would put the blade on top of the
            // grip.
            case Control::Paddle:
                break;
        }
    }

    p.setPen(QColor(92, 92, 92));
    p.setFont(uiFont(10, QFont::Bold));
    // Sits on the shell just above the bottom arch, which reaches y = 402 on the axis.
    p.drawText(QRectF(kAxis - 60, 380, 120, 16), Qt::AlignCenter, QStringLiteral("VORN-HUB"));
    return image;
}

}  // namespace art
