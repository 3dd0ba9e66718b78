/*
 * Paints the small icons, each on its own transparent canvas in unscaled coordinates. Most glyphs
 * have fixed sizes around the centre, so a larger picture gets more margin rather than a larger
 * glyph; the sun, moon, bin and app emblem scale with the picture. The three window buttons share
 * buttonState, which paints the background for the state and returns the colour for the glyph, so
 * it has to run before the glyph is drawn.
 */
#include "imagegen/icon_art.h"

#include <QLinearGradient>
#include <QtMath>

#include "imagegen/paint_kit.h"

namespace art {
namespace {

// Hover and press backgrounds of the frameless window's buttons.
void buttonGround(QPainter& p, int width, int height, QColor colour) {
    // The half pixel inset keeps the rounded edge inside the picture: a width of 32 is filled from
    // 0.5 to 31.5. The brush stays set afterwards, which matters to callers that go on to draw
    // paths.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 5, 5);
}

// Round caps and joins, so that glyphs made of several strokes look like one.
QPen glyphPen(QColor colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The three looks of a window button: glyph colours, and the grounds behind hover and press.
struct ButtonLook {
    // The members are filled by position in the buttons' brace lists, so their order must not
    // change without changing those lists.
    QColor normalGlyph;
    QColor enterGround;
    QColor enterGlyph;
    QColor pressedGround;
    QColor pressedGlyph;
};

// Paints the state's ground and returns the colour its glyph takes.
QColor buttonState(QPainter& p, int width, int height, ButtonState state, const ButtonLook& look) {
    switch (state) {
        case ButtonState::Enter:
            buttonGround(p, width, height, look.enterGround);
            return look.enterGlyph;
        case ButtonState::Pressed:
            buttonGround(p, width, height, look.pressedGround);
            return look.pressedGlyph;
        default:
            // The normal state paints no ground, so the button stays transparent and whatever is
            // behind it shows through.
            return look.normalGlyph;
    }
}

}  // namespace

QImage closeButton(int width, int height, ButtonState state) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // Unlike the other two buttons, this one turns red under the pointer and darker red when
    // pressed, and its pressed glyph is a slightly transparent white instead of the accent colour.
    const QColor glyph = buttonState(p, width, height, state,
                                     {QColor(190, 190, 190), QColor(210, 48, 40), kWhite,
                                      QColor(150, 30, 26), QColor(255, 255, 255, 200)});
    const QPointF c(width / 2.0, height / 2.0);
    const double a = 5;
    p.setPen(glyphPen(glyph, 1.6));
    p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
    p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    return image;
}

QImage minimiseButton(int width, int height, ButtonState state) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QColor glyph = buttonState(
        p, width, height, state,
        {QColor(190, 190, 190), QColor(62, 62, 62), kWhite, QColor(48, 48, 48), kAccent});
    const QPointF c(width / 2.0, height / 2.0);
    p.setPen(glyphPen(glyph, 1.6));
    // With an even height the centre falls between two pixel rows; the extra half pixel moves the
    // stroke to the middle of a row, for example from 15 to 15.5.
    p.drawLine(c + QPointF(-6, 0.5), c + QPointF(6, 0.5));
    return image;
}

QImage backButton(int width, int height, ButtonState state) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QColor glyph = buttonState(
        p, width, height, state,
        {QColor(210, 210, 210), QColor(56, 56, 56), kWhite, QColor(44, 44, 44), kAccent});
    const QPointF c(width / 2.0, height / 2.0);
    p.setPen(glyphPen(glyph, 2));
    p.drawLine(c + QPointF(-8, 0), c + QPointF(8, 0));
    QPainterPath head;
    // The middle point is also the shaft's left end, so shaft and head meet in one tip at -8.
    head.moveTo(c + QPointF(-2, -6));
    head.lineTo(c + QPointF(-8, 0));
    head.lineTo(c + QPointF(-2, 6));
    // After hover or press the ground's brush is still set and would fill the open arrow head as a
    // triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
    return image;
}

QImage panelBack(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // The outline is 1 pixel wide and centred on this box, so with the half pixel inset it covers
    // exactly the outermost pixels.
    const QRectF box(0.5, 0.5, width - 1, height - 1);
    p.setPen(QPen(withAlpha(kWhite, 46), 1));
    p.setBrush(kPanelLight);
    p.drawRoundedRect(box, 6, 6);
    const QPointF c(width / 2.0, height / 2.0);
    p.setPen(glyphPen(kWhite, 1.8));
    // Clears the panel brush, which would otherwise fill the chevron.
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(2.5, -6));
    chevron.lineTo(c + QPointF(-3.5, 0));
    chevron.lineTo(c + QPointF(2.5, 6));
    p.drawPath(chevron);
    return image;
}

QImage lightDay(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    // Disc and rays are both measured from the width, so the picture should be square. At 24 the
    // disc has radius 4.56 and the rays run from 8.06 to 10.8. The gap of 3.5 is fixed, so below a
    // width of about 14 no room is left for rays.
    const double core = width * 0.19;
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(c, core, core);
    p.setPen(glyphPen(kAccent, 2));
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(45.0 * i);
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * (core + 3.5), c + dir * (width * 0.45));
    }
    return image;
}

QImage lightNight(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    const double r = width * 0.36;
    QPainterPath moon;
    moon.addEllipse(c, r, r);
    QPainterPath bite;
    // The crescent is the full disc minus a smaller one shifted up and to the right. At a width of
    // 24 the moon's radius is 8.64 and the bite's 7.34, shifted by 4.75 and 3.89.
    bite.addEllipse(c + QPointF(r * 0.55, -r * 0.45), r * 0.85, r * 0.85);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(215, 222, 235));
    p.drawPath(moon.subtracted(bite));
    p.setBrush(withAlpha(QColor(215, 222, 235), 190));
    // Both stars have their centres within the bite, in the dark part beside the crescent. Their
    // radii are fixed and do not grow with the picture.
    p.drawEllipse(c + QPointF(r * 0.75, r * 0.35), 1.4, 1.4);
    p.drawEllipse(c + QPointF(r * 0.25, -r * 0.9), 1.1, 1.1);
    return image;
}

QImage switchPicture(int width, int height, bool on) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double h = height;
    const QRectF track(0.5, 0.5, width - 1, h - 1);
    p.setPen(Qt::NoPen);
    if (on) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(255, 200, 48));
        g.setColorAt(1, kAccent);
        p.setBrush(g);
    } else {
        p.setBrush(QColor(72, 72, 72));
    }
    // A corner radius of half the track's height makes the ends full half circles.
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // Leaves 2 pixels of track around the knob, as the track itself is inset by 0.5. At 44 by 24
    // the knob's radius is 9.5 and its centre moves from x = 12 to x = 32.
    const double knob = h / 2 - 2.5;
    const QPointF centre(on ? width - h / 2 : h / 2, h / 2);
    p.setBrush(withAlpha(QColor(0, 0, 0), 70));
    // The shadow is 0.8 lower than the knob and still fits in the 2 pixels of track below it. It
    // has to be drawn first.
    p.drawEllipse(centre + QPointF(0, 0.8), knob, knob);
    p.setBrush(on ? kWhite : QColor(170, 170, 170));
    p.drawEllipse(centre, knob, knob);
    return image;
}

QImage slotFrame(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    // Measured from the width only, so the picture should be square; the margin of 3 leaves room
    // for the dashed outline.
    const double r = width / 2.0 - 3;
    p.setPen(QPen(QColor(78, 78, 78), 1.2, Qt::DashLine));
    p.setBrush(QColor(34, 34, 34));
    p.drawEllipse(c, r, r);
    p.setPen(glyphPen(QColor(100, 100, 100), 1.4));
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
    return image;
}

QImage binIcon(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double s = width / 20.0;
    // From here on the coordinates are on a 20 by 20 grid. Pen widths scale along with it: at 40
    // by 40 a pen of 1.4 draws 2.8 pixels wide.
    p.scale(s, height / 20.0);
    const QColor ink(170, 170, 170);
    p.setPen(glyphPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 5.5), QPointF(16, 5.5));
    p.drawLine(QPointF(8, 5.5), QPointF(8.5, 3.5));
    p.drawLine(QPointF(8.5, 3.5), QPointF(11.5, 3.5));
    p.drawLine(QPointF(11.5, 3.5), QPointF(12, 5.5));
    QPainterPath can;
    // The can narrows from 9 units at the top to 7 at the bottom. It is left open at the top,
    // where the lid line at the same y = 5.5 closes it.
    can.moveTo(5.5, 5.5);
    can.lineTo(6.5, 16.5);
    can.lineTo(13.5, 16.5);
    can.lineTo(14.5, 5.5);
    p.drawPath(can);
    p.setPen(glyphPen(ink, 1.1));
    p.drawLine(QPointF(8.5, 8.5), QPointF(8.8, 14));
    p.drawLine(QPointF(11.5, 8.5), QPointF(11.2, 14));
    return image;
}

QImage unfoldIcon(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // The chevron reaches 3 up and 2 down, so it would sit slightly high around the true centre;
    // the extra pixel lowers it.
    const QPointF c(width / 2.0, height / 2.0 + 1);
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(-5, -3));
    chevron.lineTo(c + QPointF(0, 2));
    chevron.lineTo(c + QPointF(5, -3));
    p.setPen(glyphPen(QColor(210, 210, 210), 1.8));
    p.drawPath(chevron);
    return image;
}

QImage minusIcon(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    p.setPen(QPen(QColor(110, 110, 110), 1.2));
    p.setBrush(QColor(44, 44, 44));
    // The radius is 1 less than half the size, which keeps the 1.2 wide outline inside the picture
    // with 0.4 pixels to spare.
    p.drawEllipse(c, width / 2.0 - 1, height / 2.0 - 1);
    p.setPen(glyphPen(kWhite, 1.6));
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    return image;
}

QImage addIcon(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QPointF c(width / 2.0, height / 2.0);
    p.setPen(QPen(QColor(110, 110, 110), 1.2));
    p.setBrush(QColor(44, 44, 44));
    // Same disc, colours and horizontal stroke as minusIcon, so the two match side by side; change
    // them together.
    p.drawEllipse(c, width / 2.0 - 1, height / 2.0 - 1);
    p.setPen(glyphPen(kWhite, 1.6));
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
    return image;
}

QImage trackEmpty(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double bar = 6;
    // The bar is always 6 high and centred vertically: in a height of 16 it covers 5 to 11.
    // trackFilled uses the same rectangle, so the two line up when laid over each other.
    const QRectF r(0.5, (height - bar) / 2, width - 1, bar);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    p.drawRoundedRect(r, bar / 2, bar / 2);
    p.setBrush(withAlpha(QColor(0, 0, 0), 80));
    // A darker strip along the top edge makes the groove look sunken.
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 1.5), 0.75, 0.75);
    return image;
}

QImage trackFilled(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double bar = 6;
    const QRectF r(0.5, (height - bar) / 2, width - 1, bar);
    // The gradient spans the full width of the picture, so cutting the picture short shows only
    // the beginning of the colour change.
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(255, 150, 0));
    g.setColorAt(1, QColor(255, 204, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, bar / 2, bar / 2);
    return image;
}

QImage appIcon(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // The emblem is square and starts at the top left corner; in an oblong picture the rest stays
    // transparent.
    appEmblem(p, std::min(width, height));
    return image;
}

}  // namespace art
