#include "imagegen/window_art.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

#include "imagegen/paint_kit.h"
#include "imagegen/wheel_art.h"

namespace art {
namespace {

constexpr QSize kWindowSize{1200, 700};
constexpr double kWindowRadius = 10;
constexpr double kTitleBarHeight = 50;
// Where the control sub-panels lie on the base surface; the right-hand column card sits
// exactly beneath them.
constexpr QRectF kColumnCard{825, 70, 360, 615};
// The product picture's place on the base surface.
constexpr QRectF kProductArea{30, 160, 770, 430};
// The title label's left edge; the brand mark sits just before it.
constexpr double kTitleLeft = 205;

// The window's own ground: rounded, a title strip and a soft light behind the product.
// `origin` is where the window's top-left corner lies in the picture.
void windowGround(QPainter& p, QPointF origin, QSizeF window) {
    const QRectF frame(origin, window);
    QPainterPath shape;
    shape.addRoundedRect(frame, kWindowRadius, kWindowRadius);
    QLinearGradient body(0, frame.top(), 0, frame.bottom());
    body.setColorAt(0, kPanelLight);
    body.setColorAt(1, QColor(24, 24, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(shape);

    p.save();
    p.setClipPath(shape);
    p.setBrush(kPanel);
    p.drawRect(QRectF(frame.left(), frame.top(), frame.width(), kTitleBarHeight));
    p.setBrush(withAlpha(kWhite, 14));
    p.drawRect(QRectF(frame.left(), frame.top() + kTitleBarHeight, frame.width(), 1));

    const QPointF glowCentre = origin + kProductArea.center();
    QRadialGradient glow(glowCentre, 430);
    glow.setColorAt(0, withAlpha(kAccent, 26));
    glow.setColorAt(0.45, withAlpha(kAccent, 9));
    glow.setColorAt(1, Qt::transparent);
    p.setBrush(glow);
    p.drawRect(frame.adjusted(0, kTitleBarHeight + 1, 0, 0));

    // Fine diagonal speed lines fading out from the lower left corner.
    for (int i = 0; i < 9; ++i) {
        const double x = frame.left() - 120 + i * 22;
        QLinearGradient fade(x, frame.bottom(), x + 260, frame.bottom() - 260);
        fade.setColorAt(0, withAlpha(kWhite, 10));
        fade.setColorAt(1, Qt::transparent);
        p.setPen(QPen(QBrush(fade), 2));
        p.drawLine(QPointF(x, frame.bottom()), QPointF(x + 260, frame.bottom() - 260));
    }
    p.restore();

    p.setPen(QPen(withAlpha(kWhite, 22), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kWindowRadius, kWindowRadius);

    brandMark(p, QRectF(origin.x() + kTitleLeft - 36, origin.y() + 20, 28, 21));
}

void columnCard(QPainter& p, QPointF origin) {
    const QRectF card = kColumnCard.translated(origin).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(kWhite, 30), 1));
    p.setBrush(kPanel);
    p.drawRoundedRect(card, 4, 4);
}

// The hub: a low rounded box with its USB socket on the right.
void hubDevice(QPainter& p, const QRectF& box) {
    p.save();
    QPainterPath shadow;
    shadow.addEllipse(QPointF(box.center().x(), box.bottom() + 14), box.width() * 0.55, 14);
    QRadialGradient shade(QPointF(box.center().x(), box.bottom() + 14), box.width() * 0.55);
    shade.setColorAt(0, withAlpha(QColor(0, 0, 0), 150));
    shade.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPath(shadow);

    QLinearGradient body(0, box.top(), 0, box.bottom());
    body.setColorAt(0, QColor(66, 66, 66));
    body.setColorAt(0.08, QColor(50, 50, 50));
    body.setColorAt(1, QColor(26, 26, 26));
    p.setBrush(body);
    p.setPen(QPen(withAlpha(kWhite, 30), 1));
    p.drawRoundedRect(box, 22, 22);

    QPainterPath face;
    face.addRoundedRect(box.adjusted(14, 14, -14, -14), 12, 12);
    p.setPen(QPen(withAlpha(QColor(0, 0, 0), 140), 1));
    p.setBrush(QColor(30, 30, 30));
    p.drawPath(face);
    carbonWeave(p, face, 6, 7);

    // Accent band along the top edge of the face.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(box.left() + 40, box.top() + 5, box.width() - 80, 3), 1.5, 1.5);

    p.setPen(QColor(170, 170, 170));
    p.setFont(uiFont(30, QFont::Bold));
    const QRectF label = box.adjusted(14, 14, -14, -14);
    p.drawText(label.adjusted(0, -6, 0, 0), Qt::AlignCenter, QStringLiteral("VORN HUB"));
    p.setPen(QColor(96, 96, 96));
    p.setFont(uiFont(11));
    p.drawText(label.adjusted(0, 48, 0, 0), Qt::AlignCenter,
               QStringLiteral("WHEEL  \u2022  USB HID"));

    // Status light, dark: no host.
    p.setPen(QPen(withAlpha(kWhite, 40), 1));
    p.setBrush(QColor(60, 20, 16));
    p.drawEllipse(QPointF(box.left() + 34, box.top() + 34), 5, 5);

    // USB-C socket in the right flank.
    const QRectF socket(box.right() - 8, box.center().y() - 9, 14, 18);
    p.setPen(QPen(QColor(110, 110, 110), 1.5));
    p.setBrush(QColor(10, 10, 10));
    p.drawRoundedRect(socket, 5, 5);
    p.restore();
}

// A USB-C plug lying to the right of `tip`, its cable running off to the right.
void unpluggedCable(QPainter& p, QPointF tip, double endX) {
    p.save();
    QPainterPath cable;
    cable.moveTo(tip + QPointF(62, 0));
    cable.cubicTo(tip + QPointF(140, 0), QPointF(endX - 120, tip.y() + 120),
                  QPointF(endX, tip.y() + 130));
    p.setPen(QPen(QColor(16, 16, 16), 13, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(QPen(QColor(58, 58, 58), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(QPen(withAlpha(kWhite, 30), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable.translated(0, -2));

    QLinearGradient metal(0, tip.y() - 8, 0, tip.y() + 8);
    metal.setColorAt(0, QColor(210, 210, 210));
    metal.setColorAt(0.5, QColor(150, 150, 150));
    metal.setColorAt(1, QColor(90, 90, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawRoundedRect(QRectF(tip.x(), tip.y() - 7, 22, 14), 6, 6);

    QLinearGradient housing(0, tip.y() - 15, 0, tip.y() + 15);
    housing.setColorAt(0, QColor(72, 72, 72));
    housing.setColorAt(1, QColor(30, 30, 30));
    p.setBrush(housing);
    p.setPen(QPen(withAlpha(kWhite, 30), 1));
    p.drawRoundedRect(QRectF(tip.x() + 18, tip.y() - 15, 48, 30), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(tip.x() + 30, tip.y() - 2, 24, 4), 2, 2);
    p.restore();
}

}  // namespace

QImage home(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    windowGround(p, QPointF(0, 0), QSizeF(width, height));
    columnCard(p, QPointF(0, 0));
    p.end();
    dither(image);
    return image;
}

QImage homeEdge(int width, int height) {
    const QImage whole = home(kWindowSize.width(), kWindowSize.height());
    const qreal scale = whole.devicePixelRatio();
    QImage edge = whole.copy(0, 0, qRound(width * scale), qRound(height * scale));
    edge.setDevicePixelRatio(scale);
    return edge;
}

QImage disconnected(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    // The overlay lies at (1, 1) and is wider than the window; drawn in window coordinates
    // its rounded corners and title strip line up with the base surface beneath.
    const QPointF origin(-1, -1);
    const QSizeF window(kWindowSize.width(), kWindowSize.height());
    windowGround(p, origin, window);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(origin, window), kWindowRadius, kWindowRadius);
    p.setClipPath(frame);

    // The wheel where the home page shows it, faded: it comes back once the hub is found.
    const QImage ghost =
        wheel(static_cast<int>(kProductArea.width()), static_cast<int>(kProductArea.height()));
    p.setOpacity(0.09);
    p.drawImage(kProductArea.topLeft() + origin, ghost);
    p.setOpacity(1);

    // The hub in front of the wheel's centre, where it mounts behind it.
    const QRectF hub =
        QRectF(kProductArea.left() + 182, kProductArea.top() + 132, 400, 180).translated(origin);
    hubDevice(p, hub);
    const QPointF plugTip(hub.right() + 76, hub.center().y());
    unpluggedCable(p, plugTip, window.width() + 40);

    // The gap between socket and plug, and a warning sign above it.
    const double gapLeft = hub.right() + 12;
    p.setPen(QPen(kAccent, 2, Qt::DotLine, Qt::RoundCap));
    p.drawLine(QPointF(gapLeft, plugTip.y()), QPointF(plugTip.x() - 8, plugTip.y()));
    const QPointF sign((gapLeft + plugTip.x()) / 2, plugTip.y() - 44);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kAccent, 50));
    p.drawEllipse(sign, 21, 21);
    p.setBrush(kAccent);
    p.drawEllipse(sign, 15, 15);
    p.setPen(QPen(QColor(24, 24, 24), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(sign + QPointF(0, -7), sign + QPointF(0, 2.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 24, 24));
    p.drawEllipse(sign + QPointF(0, 7), 1.7, 1.7);

    // Accent rule beside the overlay's two text lines at (905, 565) and (905, 605).
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(888, 568, 4, 66), 2, 2);
    p.end();
    dither(image);
    return image;
}

QImage messageBox(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const QRectF frame(0.5, 0.5, width - 1, height - 1);
    QLinearGradient body(0, 0, 0, height);
    body.setColorAt(0, QColor(44, 44, 44));
    body.setColorAt(0.35, kPanelLight);
    body.setColorAt(1, kPanel);
    p.setPen(QPen(withAlpha(kWhite, 36), 1));
    p.setBrush(body);
    p.drawRoundedRect(frame, 8, 8);

    QLinearGradient line(0, 0, width, 0);
    line.setColorAt(0, Qt::transparent);
    line.setColorAt(0.2, kAccent);
    line.setColorAt(0.8, kAccent);
    line.setColorAt(1, Qt::transparent);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawRect(QRectF(0, 0, width, 2.5));
    return image;
}

QImage alert(int width, int height) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    prepare(p);
    const double w = width, h = height;
    const double inset = 4;
    const QPointF top(w / 2, inset), left(inset, h - inset), right(w - inset, h - inset);

    QPainterPath tri;
    tri.moveTo(top);
    tri.lineTo(right);
    tri.lineTo(left);
    tri.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(255, 204, 60));
    fill.setColorAt(1, kAccentPressed);
    // A thick round-joined stroke of the same fill gives the triangle soft corners.
    p.setPen(QPen(QBrush(fill), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(tri);

    const QColor ink(28, 28, 28);
    QPainterPath bar;
    const double cx = w / 2;
    bar.moveTo(cx - 5, h * 0.33);
    bar.lineTo(cx + 5, h * 0.33);
    bar.lineTo(cx + 3, h * 0.70);
    bar.lineTo(cx - 3, h * 0.70);
    bar.closeSubpath();
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(bar);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(cx, h * 0.81), 5, 5);
    return image;
}

}  // namespace art
