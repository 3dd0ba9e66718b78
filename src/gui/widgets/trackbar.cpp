/*
 * Builds a slider from nested picture labels and keeps the knob and the fill placed from one
 * integer, value. Drags reach value through OnSliderMove and button clicks through stepBy; both
 * end in Update, which turns value back into pixels. Arrow keys and screen readers have no path of
 * their own: they are replayed as clicks and drags, so they take effect through the handlers the
 * owner connected. The pixel-to-value and value-to-pixel divisions both round down, which is why a
 * separate inverse, knobLeftFor, rounds up.
 */
#include "gui/widgets/trackbar.h"

#include <QMouseEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gui/widgets/access.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace {

// place is relative to the label the piece is put in, so kFill's 0, 0 is the corner of the
// clipping container, not of the frame.
struct Piece {
    QPoint place;
    QSize size;
    const char* picture;
};

constexpr Piece kMinus{{7, 6}, {18, 18}, "minus_icon.png"};
constexpr Piece kAdd{{319, 5}, {18, 18}, "add_icon.png"};
constexpr Piece kTrack{{32, 8}, {Ctrackbar::kTrackWidth, 14}, "trackbar_base_1.png"};
constexpr Piece kFill{{0, 0}, {Ctrackbar::kTrackWidth, 14}, "trackbar_base_2.png"};
constexpr QSize kBaseSize{345, 30};
constexpr int kHalfKnob = Ctrackbar::kKnobWidth / 2;

MyLabel* makePiece(QWidget* parent, const Piece& piece) {
    auto* label = new MyLabel(parent);
    label->setGeometry(QRect(piece.place, piece.size));
    label->setPictureFile(piece.picture);
    return label;
}

}  // namespace

void Ctrackbar::Set() {
    base = new MyLabel(parent);
    base->setGeometry(QRect(location, kBaseSize));
    minus = makePiece(base, kMinus);
    add = makePiece(base, kAdd);
    back_container = makePiece(base, kTrack);

    const QImage knob = PaintCircle(kKnobWidth, 1, Qt::black, Qt::white);
    back_slider = new MyLabel(back_container);
    back_slider->setGeometry(0, 0, kKnobWidth, kKnobWidth);
    back_slider->setPicture(knob);

    // The fill picture keeps its full width inside this narrower parent, so widening the parent
    // uncovers more of it without stretching it.
    fore_container = new MyLabel(back_container);
    fore_container->setGeometry(0, 0, kHalfKnob, kTrack.size.height());
    fore_bar = makePiece(fore_container, kFill);
    fore_slider = new MyLabel(fore_bar);
    fore_slider->setGeometry(0, 0, kKnobWidth, kKnobWidth);
    fore_slider->setPicture(knob);
    // The knob covers the fill, and it is the one the pointer reaches.
    back_slider->raise();

    for (MyLabel* knobLabel : {back_slider, fore_slider}) {
        QObject::connect(knobLabel, &MyLabel::mousePressed, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnSliderDown(s, e); });
        QObject::connect(knobLabel, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnSliderUp(s, e); });
    }
    back_container->setControl(QAccessible::Slider);
    back_container->setValueSource([this] { return MyLabel::AccessValue{value, min, max}; });
    minus->setControl(QAccessible::PushButton);
    add->setControl(QAccessible::PushButton);
    QObject::connect(back_container, &MyLabel::keyStepped, &context_,
                     [this](MyLabel*, QPoint step) {
                         // Screen y grows downwards, so a negative y step raises the value. A step
                         // of (0, -3) becomes three clicks on add, followed by one announcement.
                         const bool up = step.x() > 0 || step.y() < 0;
                         const int clicks = std::max(std::abs(step.x()), std::abs(step.y()));
                         for (int i = 0; i < clicks; ++i) (up ? add : minus)->click();
                         back_container->announceChange();
                     });
    a11y::setValueSetter(back_container, [this](int wanted) { dragKnobTo(wanted); });
    // A child made after its parent was shown stays hidden until asked.
    if (parent) base->show();
    Update();
}

int Ctrackbar::knobLeft() const {
    // Widened before subtracting, since max - min can exceed an int.
    const std::int64_t range = static_cast<std::int64_t>(max) - min;
    if (range <= 0) return 0;
    // Multiplying before dividing keeps the fraction until the end: 50 in 0..100 gives 13150 / 100
    // = 131.
    const std::int64_t pos = (static_cast<std::int64_t>(value) - min) * kTravel / range;
    return static_cast<int>(std::clamp<std::int64_t>(pos, 0, kTravel));
}

void Ctrackbar::Update() {
    if (!base) return;
    const int pos = knobLeft();
    // The resize must come first, because the knob's place is read back from the new width: at pos
    // 131 the fill is 138 wide and the knob goes to 131.
    fore_container->resize(kHalfKnob + pos, fore_container->height());
    back_slider->move(fore_container->width() - kHalfKnob, back_slider->y());
    fore_slider->move(back_slider->x(), back_slider->y());
}

void Ctrackbar::OnSliderDown(MyLabel*, QMouseEvent* e) {
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
}

void Ctrackbar::OnSliderUp(MyLabel*, QMouseEvent*) { mouse_down = false; }

bool Ctrackbar::OnSliderMove(MyLabel* sender, QMouseEvent* e) {
    if (!mouse_down || !sender || !back_container) return false;
    // The event's position is relative to the knob, which moves during the drag, so it is
    // converted to the track's fixed coordinates before the grab point is taken off.
    const QPoint inTrack = sender->mapTo(back_container, e->position().toPoint());
    int x = inTrack.x() - mouse_location_to_controller.x();
    if (x < 0) x = 0;
    if (x + kKnobWidth > kTrackWidth) x = kTravel;
    // Rounds down: in 0..100, x = 131 gives 49, and Update then settles the knob at 128.
    value = static_cast<int>((static_cast<std::int64_t>(max) - min) * x / kTravel + min);
    Update();
    return true;
}

int Ctrackbar::knobLeftFor(int wanted) const {
    const std::int64_t range = static_cast<std::int64_t>(max) - min;
    if (range <= 0) return 0;
    // For 50 in 0..100 the rounded-up division below gives 13249 / 100 = 132, which a drag reads
    // as 50, whereas knobLeft's 131 would read as 49.
    const std::int64_t above = std::clamp<std::int64_t>(std::int64_t(wanted) - min, 0, range);
    // The first pixel whose drag value reaches wanted: the drag rounds down.
    const std::int64_t x = (above * kTravel + range - 1) / range;
    return static_cast<int>(std::clamp<std::int64_t>(x, 0, kTravel));
}

void Ctrackbar::dragKnobTo(int wanted) {
    if (!back_slider || wanted == value) return;
    const QPoint grab = back_slider->rect().center();
    // The grab point cancels out in OnSliderMove, leaving the target x: from 0 to 50 the pointer
    // goes from 6 to 138, and 138 - 6 = 132.
    back_slider->drag(grab, grab + QPoint(knobLeftFor(wanted) - back_slider->x(), 0));
    back_container->announceChange();
}

void Ctrackbar::setAccessibleName(const QString& name) {
    if (!base) return;
    back_container->setAccessibleName(name);
    minus->setAccessibleName(name + QStringLiteral(" down"));
    add->setAccessibleName(name + QStringLiteral(" up"));
}

bool Ctrackbar::stepBy(int delta) {
    // Only the end it moves towards is checked: a value below min from the hub can climb.
    const std::int64_t next = static_cast<std::int64_t>(value) + delta;
    // A step that would pass the end is refused whole, not shortened: 98 + 5 with max 100 stays at
    // 98.
    if ((delta > 0 && next > max) || (delta < 0 && next < min)) return false;
    value = static_cast<int>(next);
    Update();
    return true;
}
