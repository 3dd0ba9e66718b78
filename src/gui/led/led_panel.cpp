/*
 * Builds one LED panel as a tree of labels and keeps its look and cursor hold up to date. Set
 * creates parents before children, then the slots, the texts and last the connections, whose
 * lambdas keep pointers to those labels. A press on the cursor starts a hold and a release ends
 * it; the moves in between are handled outside the panel, so the two hold fields are public state.
 */
#include "gui/led/led_panel.h"

#include <QMouseEvent>

#include "core/colour/colour_math.h"
#include "gui/pages/translate.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace {

constexpr const char* kPalettePicture = "palette.png";
constexpr double kCaptionPoints = 10.5;

// The parent widget owns the label. A child added to a window already on screen stays hidden until
// show.
MyLabel* child(QWidget* parent, const QPoint& place, const QSize& size) {
    auto* label = new MyLabel(parent);
    label->setGeometry(QRect(place, size));
    label->show();
    return label;
}

// The palette's colour at the cursor's place, at full value.
QColor colourUnder(const MyLabel* cursor) {
    // The position is the cursor's top-left corner in palette coordinates, since the cursor is a
    // child of the palette.
    double x = cursor->x(), y = cursor->y(), h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, static_cast<std::int32_t>(h), static_cast<std::int32_t>(s), 100);
    return {r, g, b};
}

}  // namespace

void Cled_panel::Set() {
    mouse_down = false;
    mouse_location_to_controller = {};

    l[Background] = child(parent, location, kSize);
    l[Caption] = child(l[Background], kCaptionPlace, {});
    l[Caption]->setFont(vornFont(VornFace::Medium, kCaptionPoints));
    l[Switch] = child(l[Background], kSwitchPlace, kSwitchSize);
    l[Switch]->setPictureFile(kSwitchOnPicture);
    l[Palette] = child(l[Background], kPalettePlace, {kPaletteSize, kPaletteSize});
    l[Palette]->setPictureFile(kPalettePicture);
    l[Cursor] = child(l[Palette], kCursorStart, {kCursorSize, kCursorSize});
    showCursorColour(Qt::blue);

    for (int k = 0; k < kColorSlots; ++k) {
        Ccolor_slot& s = color_slot[static_cast<std::size_t>(k)];
        s.parent = l[Background];
        s.number = k;
        // Slot 9 has column 2 and row 1: x = 5 + 51 * 2 = 107, y = 230 + 42 * 1 = 272.
        s.location = {kSlotFirst.x() + kSlotPitch.width() * (k % kSlotsPerRow),
                      kSlotFirst.y() + kSlotPitch.height() * (k / kSlotsPerRow)};
        s.Set();
    }
    setTexts(QString::fromUtf8(texts::kLed), QString::fromUtf8(texts::kAdd),
             QString::fromUtf8(texts::kDelete));

    MyLabel* palette = l[Palette];
    MyLabel* cursor = l[Cursor];
    l[Switch]->setControl(QAccessible::CheckBox, [] { return QString::fromUtf8(texts::kLed); });
    palette->setControl(QAccessible::ColorChooser, [cursor] {
        return QStringLiteral("Palette: ") + colourUnder(cursor).name();
    });
    // An arrow key drags the cursor one step: the same press, move and release as the mouse.
    QObject::connect(palette, &MyLabel::keyStepped, palette, [cursor](MyLabel* p, QPoint step) {
        // The centre of the 23-pixel cursor is (11, 11), so a step of (1, 0) drags from there to
        // (12, 11).
        const QPoint grab = cursor->rect().center();
        cursor->drag(grab, grab + step);
        p->announceChange();
    });
    // The palette needs this too: a drag begun by pressing it delivers its release to it, not to
    // the cursor, and mouse_down would stay set. The lambda holds this, so the panel must stay in
    // place while its labels live.
    QObject::connect(palette, &MyLabel::mouseReleased, palette,
                     [this](MyLabel* s, QMouseEvent* e) { OnCursorUp(s, e); });
    QObject::connect(cursor, &MyLabel::mousePressed, cursor,
                     [this](MyLabel* s, QMouseEvent* e) { OnCursorDown(s, e); });
    QObject::connect(cursor, &MyLabel::mouseReleased, cursor,
                     [this](MyLabel* s, QMouseEvent* e) { OnCursorUp(s, e); });
}

void Cled_panel::Update() {
    // An index outside 0..13 redraws nothing.
    if (color_id >= 0 && color_id < kColorSlots)
        color_slot[static_cast<std::size_t>(color_id)].Update();
}

void Cled_panel::OnCursorDown(MyLabel*, QMouseEvent* e) {
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
}

void Cled_panel::OnCursorUp(MyLabel*, QMouseEvent*) { mouse_down = false; }

void Cled_panel::showSwitch(bool on) {
    if (l[Switch]) l[Switch]->setPicture(loadPicture(on ? kSwitchOnPicture : kSwitchOffPicture));
}

void Cled_panel::showCursorColour(const QColor& colour) {
    if (l[Cursor]) l[Cursor]->setPicture(PaintCircle(kCursorSize, 2, Qt::white, colour));
}

// Before Set there is no caption, and the slots are left alone too.
void Cled_panel::setTexts(const QString& caption, const QString& add, const QString& del) {
    if (l[Caption] == nullptr) return;
    l[Caption]->setText(caption);
    l[Caption]->fitToText();
    for (Ccolor_slot& s : color_slot) s.setMenuTexts(add, del);
}
