/*
 * Builds the settings page once in Set() and then runs it from mouse signals: OnConfirm opens it
 * over the home page, OnSet selects a control and brings up its sub-panel, and Back2Home closes
 * it. Handlers share the global flash image and led_editor's selection. An edit typically checks
 * the row or step, writes the image, refreshes what is on screen and finally calls vorn. Which
 * panel is in view is held in no variable: it follows from the stacking order of sibling widgets
 * and from whether the home body is hidden.
 */
#include "gui/pages/setting_panel.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/base/paths.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/function_list.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/preset_actions.h"
#include "core/presets/presets.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/translate.h"
#include "gui/pages/wheel_markers.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/access.h"
#include "gui/widgets/backdrop.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/frameless_window.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace {

constexpr QRect kPage{0, 50, 1200, 650};

// One row of the page's fixed labels. Set() walks the rows in order and looks the parent up in l,
// so a row must come after the one it names as parent.
struct PageLabel {
    // Serves three purposes: the slot in l, the number in the object name and the key of the text
    // in texts::kSettings.
    int label;
    int parent;      // 0 the page, else the button the caption sits on
    int x, y, w, h;  // w 0: sized to the text
    const char* picture;
    double points;  // Medium; 0: no text
    QRgb text;
    // Only the zero test makes a background transparent. Any other value is read with
    // QColor::fromRgb, which drops the alpha byte, so a half-transparent colour here would come
    // out opaque.
    QRgb back;  // 0: transparent
};

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kNoteColour = 0x5cffffff;  // white at alpha 92
constexpr QRgb kNewGrey = 0xff707070;
constexpr QRgb kAccent = 0xffffb800;

constexpr ButtonPictures kBack{"back_normal.png", "back_enter.png", "back_pressed.png"};

// In creation order; captions after their buttons. The note's left follows its width.
constexpr PageLabel kLayout[] = {
    {1, 0, 20, 30, 45, 28, kBack.normal, 0, kWhite, 0},
    {2, 0, 835, 210, 30, 30, "light_day.png", 0, kWhite, 0},
    {3, 0, 835, 305, 30, 30, "light_night.png", 0, kWhite, 0},
    {4, 0, 840, 485, 95, 32, nullptr, 0, kWhite, kNewGrey},
    {5, 0, 955, 485, 215, 32, nullptr, 0, kWhite, kAccent},
    {6, 0, 840, 75, 0, 0, nullptr, 10.5, kWhite, 0},
    {7, 0, 840, 170, 0, 0, nullptr, 10.5, kWhite, 0},
    {8, 0, 840, 390, 0, 0, nullptr, 10.5, kWhite, 0},
    {9, 4, 0, 0, 0, 0, nullptr, 9, kWhite, 0},
    {10, 5, 0, 0, 0, 0, nullptr, 9, kBlack, 0},
    {11, 0, 870, 215, 0, 0, nullptr, 9, kWhite, 0},
    {12, 0, 870, 310, 0, 0, nullptr, 9, kWhite, 0},
    {13, 0, 0, 310, 0, 0, nullptr, 9, kNoteColour, 0},
};

using wheel::MarkerLook;
using wheel::MarkerPlace;

constexpr QPoint kEffectPlace{840, 115};
constexpr QPoint kPresetPlace{840, 435};
constexpr QSize kComboSize{330, 32};
// The same corner as kLoadNotice, so the preset failure line and the load notice occupy one place
// on the page.
constexpr QPoint kPresetNotePlace{840, 527};  // under New and Save
constexpr QPoint kDayPlace{832, 252};
constexpr QPoint kNightPlace{832, 345};
// Both sliders use this range. The top equals the largest value that fits the one-byte brightness
// fields of the image.
constexpr int kBrightnessMin = 10;
constexpr int kBrightnessMax = 255;
constexpr const char* kEffectText = "Effect ";
constexpr QRect kLoadNotice{840, 527, 330, 20};
constexpr double kLoadNoticePoints = 9;

using control::Kind;
using control::kindOf;

bool isMulti(int m) { return kindOf(m) == Kind::MultiSwitch; }

// Buttons are 36 wide and filled with the LED colour, so selection shows as a white edge of 2.
// Other kinds are 24 wide and hollow: the colour is the ring itself, and selection adds white to
// it.
QImage markerLook(int m, bool selected, const QColor& c) {
    if (kindOf(m) == Kind::Button)
        return selected ? PaintCircle(36, 2, Qt::white, c) : PaintCircle(36, 0, c, c);
    return selected ? PaintDonut(24, 4, 2, c, Qt::white, Qt::transparent)
                    : PaintCircle(24, 4, c, Qt::transparent);
}

// The seven-input switch panel's last drop-down head: it lies on the window, not the panel.
MyLabel* multiLastHead() {
    // The box is empty until the panel has built its drop-downs; the null returned then is
    // accepted by raise() and lower().
    const auto& box = C_7dir_panel::_7dir[C_7dir_panel::kWindowCombo];
    return box ? box->item1.l[0] : nullptr;
}

void raise(MyLabel* label) {
    if (label) label->raise();
}
void lower(MyLabel* label) {
    if (label) label->lower();
}

// Escape that no control took, on the window, while the page is open: the back arrow's
// click, as long as the pointer could reach the arrow.
class BackOnEscape : public QObject {
  public:
    explicit BackOnEscape(Csetting_panel& page) : page_(page) {}

  protected:
    // Returning true consumes the key press; every path that returns false lets the window handle
    // the event as usual. Escape with a modifier held is left alone too.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier) return false;
        if (!page_.pageShown() || !a11y::shown(page_.l[1])) return false;
        // One level back: a sub-panel to the page with its control's marker, the page to
        // the home page with the button that opened it. The focus goes along, as by Tab.
        if (subPanelOpen()) {
            // The handler ignores both arguments, so null is fine here. It leaves index unchanged,
            // which is why the next line can still find the marker that opened the sub-panel.
            page_.OnBack2Setting(nullptr, nullptr);
            focus(page_.l[static_cast<std::size_t>(page_.index)]);
        } else {
            page_.l[1]->click();
            focus(Chome_panel::l[6]);
        }
        return true;
    }

  private:
    // Stacked above the page: raised by a marker, sent behind it by Back2Setting.
    bool subPanelOpen() const {
        // Qt keeps a widget's children in stacking order: raise() moves a child to the end of the
        // list and lower() to the front. A larger index than the page's therefore means drawn
        // above it. A panel that is not a sibling gives -1 and never counts as open.
        const QWidget* page = page_.l[0];
        if (page == nullptr || page->parentWidget() == nullptr) return false;
        const QObjectList& stack = page->parentWidget()->children();
        const auto at = stack.indexOf(page);
        for (const MyLabel* panel : {Cclutch_panel::l[0], C_3dir_panel::l[0], C_7dir_panel::l[0],
                                     Ckeil_panel::l[0], Ct80a_panel::l[0]}) {
            if (panel != nullptr && !panel->isHidden() && stack.indexOf(panel) > at) return true;
        }
        return false;
    }
    // isVisible() is false when any ancestor is hidden, so a control on a hidden page is not given
    // the focus. In that case the window picks a holder through ensureFocus; a null control
    // changes nothing.
    static void focus(MyLabel* control) {
        if (control != nullptr && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
            control->takeKeyboardFocus();
        else if (control != nullptr)
            ensureFocus(control->window());
    }

    Csetting_panel& page_;
};

QString controlName(int m) {
    // Members count from zero and the spoken names from one: member 0 of the buttons is "Button
    // 1".
    const int number = control::memberOf(m) + 1;
    switch (kindOf(m)) {
        case Kind::Button:
            return QStringLiteral("Button %1").arg(number);
        case Kind::Toggle:
            return QStringLiteral("Toggle switch %1").arg(number);
        case Kind::Clutch:
            return m == control::kClutch ? QStringLiteral("Left clutch paddle")
                                         : QStringLiteral("Right clutch paddle");
        case Kind::Knob:
            return m == control::kKnob ? QStringLiteral("Knob switch, first marker")
                                       : QStringLiteral("Knob switch, second marker");
        case Kind::MultiSwitch:
            return QStringLiteral("Multi-directional switch %1").arg(number);
        case Kind::None:
            break;
    }
    return QStringLiteral("Control %1").arg(m);
}

// Shows the codes of control m in its sub-panel and returns the sub-panel.
MyLabel* showSubPanelCodes(int m) {
    const int member = control::memberOf(m);
    switch (kindOf(m)) {
        case Kind::Clutch:
            Cclutch_panel::UpdateSettings();
            return Cclutch_panel::l[0];
        case Kind::Knob:
            C_3dir_panel::UpdateSettings();
            return C_3dir_panel::l[0];
        case Kind::MultiSwitch:
            C_7dir_panel::UpdateSettings(member);
            return C_7dir_panel::l[0];
        case Kind::Button:
            Ckeil_panel::UpdateSettings(member);
            return Ckeil_panel::l[0];
        case Kind::Toggle:
            Ct80a_panel::UpdateSettings(member);
            return Ct80a_panel::l[0];
        case Kind::None:
            break;
    }
    return nullptr;
}

// lower() puts each panel at the very bottom of its siblings, hence behind the page, which covers
// it. The panels are not hidden, so a later raise() is enough to bring one back.
void lowerSubPanels() {
    lower(Cclutch_panel::l[0]);
    lower(C_3dir_panel::l[0]);
    lower(C_7dir_panel::l[0]);
    lower(Ckeil_panel::l[0]);
    lower(Ct80a_panel::l[0]);
}

}  // namespace

// Takes the colour from the image, so a caller that changed flash must do so before calling. A
// control without an LED record, or a marker not created yet, is skipped, which lets loops run
// over a whole range of controls.
void Csetting_panel::paintMarker(int m, bool selected) {
    const SLed* r = control::ledRecord(flash, control::ledOf(m));
    if (r == nullptr || !l[static_cast<std::size_t>(m)]) return;
    l[static_cast<std::size_t>(m)]->setPicture(markerLook(m, selected, ledRgb(r->H, r->S, r->V)));
}

// The callback given to led_editor. It paints the colour passed in, not the stored one as
// paintMarker does, and always in the selected look.
void Csetting_panel::showSelectedMarker(int m, const QColor& colour) {
    if (MyLabel* marker = l[static_cast<std::size_t>(m)])
        marker->setPicture(markerLook(m, true, colour));
}

QString Csetting_panel::markerName(int m) {
    QStringList functions;
    // Guards the carsInfo lookup below. With a car number outside the catalogue the loop never
    // runs and the name ends in "no function".
    const bool listed = flash.car < CfunctionList::car_number &&
                        static_cast<std::size_t>(flash.car) < CfunctionList::carsInfo.size();
    // A paddle's marker tells its own paddle's function; every other marker all its inputs.
    const bool paddle = kindOf(m) == Kind::Clutch;
    // The left paddle reads input 0 alone (first 0, end 1) and the right one input 1 alone (first
    // 1, end 2). A control with three inputs reads 0, 1 and 2.
    const int first = paddle ? (m == control::kClutch ? 0 : 1) : 0;
    const int end = paddle ? first + 1 : control::inputCount(m);
    for (int k = first; listed && k < end; ++k) {
        const std::uint8_t* code = control::functionByte(flash, m, k);
        // Inputs without a byte in the image, and codes the car has no name for, are left out of
        // the list instead of leaving empty places between the commas.
        if (code == nullptr) continue;
        const std::string& name = CfunctionList::carsInfo[flash.car].nameOf(*code);
        if (!name.empty()) functions << QString::fromStdString(name).trimmed();
    }
    if (functions.isEmpty()) functions << QStringLiteral("no function");
    return controlName(m) + QStringLiteral(": ") + functions.join(QStringLiteral(", "));
}

// Derived from the home body, which OnConfirm hides and Back2Home shows, so there is no separate
// flag to keep in step. isHidden() looks at that label's own state, so minimising the window does
// not change the answer. Before the labels exist the page counts as closed.
bool Csetting_panel::pageShown() const {
    return l[0] && Chome_panel::l[0] && Chome_panel::l[0]->isHidden();
}

// context_ is the receiver, so Qt drops these connections when this object is destroyed, even if
// the box belongs to another panel and lives on.
void Csetting_panel::connectRowsTo(Ccombobox& box,
                                   void (Csetting_panel::*handler)(MyLabel*, QMouseEvent*)) {
    box.connectRows(&context_,
                    [this, handler](MyLabel* s, QMouseEvent* e) { (this->*handler)(s, e); });
}

// Needs parent to be set and already placed in its window, and the home panel's hub picture to
// exist, since the markers become its children. Sub-panel and home buttons that are still null at
// this moment are skipped and stay unconnected.
void Csetting_panel::Set() {
    // A page: it covers the sub-panels sent behind it.
    l[0] = new BackdropLabel(parent, parent);
    l[0]->setObjectName(QStringLiteral("setting_page"));
    l[0]->setGeometry(kPage);
    // Beneath the home body, and beneath the sub-panels only until one is brought forward.
    l[0]->lower();
    l[0]->show();

    for (const PageLabel& e : kLayout) {
        MyLabel* label = new MyLabel(e.parent == 0 ? l[0] : l[static_cast<std::size_t>(e.parent)]);
        l[static_cast<std::size_t>(e.label)] = label;
        label->setObjectName(QStringLiteral("setting_l%1").arg(e.label));
        label->setGeometry(e.x, e.y, e.w, e.h);
        if (e.picture) label->setPictureFile(e.picture);
        if (e.back) label->setBackColor(QColor::fromRgb(e.back));
        label->setTextColor(QColor::fromRgba(e.text));
        if (e.points > 0) {
            label->setFont(vornFont(VornFace::Medium, e.points));
            setFittedText(label, texts::of(texts::kSettings, e.label));
        }
        label->show();
    }
    // Centring needs the final size, which these captions get only once their text has been fitted
    // in the loop above.
    centreOnParent(l[9]);
    centreOnParent(l[10]);
    l[13]->move(0, l[12]->y());
    alignNote(l[13]);

    l[1]->setControl(QAccessible::PushButton,
                     [] { return QStringLiteral("Back to the home page"); });
    l[4]->setControl(QAccessible::PushButton);
    l[5]->setControl(QAccessible::PushButton);
    // The filter is owned here and only borrowed by the window; Qt removes it from the window when
    // it is destroyed. window() is resolved once, so moving parent to another window later would
    // leave the filter on the old one.
    escape_ = std::make_unique<BackOnEscape>(*this);
    parent->window()->installEventFilter(escape_.get());

    // The caption lies on top of its button and receives the mouse there, so both labels lead to
    // the same handler. Save is wired the same way further down.
    for (MyLabel* button : {l[4], l[9]})
        QObject::connect(button, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnNew(s, e); });
    QObject::connect(l[1], &MyLabel::mouseEntered, &context_,
                     [this](MyLabel* s, QEnterEvent* e) { OnBackEnter(s, e); });
    QObject::connect(l[1], &MyLabel::mouseLeft, &context_,
                     [this](MyLabel* s, QEvent* e) { OnBackLeave(s, e); });
    QObject::connect(l[1], &MyLabel::mousePressed, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnBackPressed(s, e); });
    QObject::connect(l[1], &MyLabel::mouseReleased, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnBack(s, e); });

    for (const MarkerPlace& m : wheel::kMarkers) {
        MyLabel* marker = new MyLabel(Chome_panel::l[3]);
        l[static_cast<std::size_t>(m.label)] = marker;
        // OnSet learns which marker was clicked from this number alone.
        marker->setNumber(m.label);
        marker->setGeometry(m.x, m.y, m.width, m.height);
        if (m.look == MarkerLook::SelectionRing) {
            marker->setPicture(PaintCircle(m.width, 3, Qt::white, Qt::transparent));
            // Ring 28 stands for marker 26 and ring 29 for 27. The slot is read at this moment, so
            // kMarkers must list a switch before its ring.
            a11y::setStandsFor(marker, l[static_cast<std::size_t>(m.label - 2)]);
        } else {
            const int control = m.label;
            // The name is worked out whenever it is asked for, so it follows later changes of
            // function or car.
            marker->setControl(QAccessible::PushButton, [control] { return markerName(control); });
            // Pressed while its control is the one being edited.
            marker->setCheckedSource([this, control] { return index == control; });
        }
        QObject::connect(marker, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnSet(s, e); });
    }
    for (int m = control::kButtonFirst; m < control::kMultiFirst; ++m) paintMarker(m, false);

    combobox1.parent = l[0];
    combobox1.accessible_name = QStringLiteral("Starting light effect");
    combobox1.location = kEffectPlace;
    combobox1.size = kComboSize;
    // Rows read "Effect 1" to "Effect 5", while the row number stored in the image runs from 0 to
    // 4.
    for (int r = 0; r < kEffectCount; ++r) combobox1.str << kEffectText + QString::number(r + 1);
    combobox1.Set();
    connectRowsTo(combobox1, &Csetting_panel::OnSetAnimation);

    preset_note = new MyLabel(l[0]);
    preset_note->setObjectName(QStringLiteral("setting_preset_note"));
    preset_note->move(kPresetNotePlace);
    preset_note->setFont(vornFont(VornFace::Medium, 9));
    preset_note->setTextColor(QColor::fromRgb(kAccent));
    preset_note->hide();

    combobox2.parent = l[0];
    combobox2.accessible_name = QStringLiteral("Configuration presets");
    combobox2.location = kPresetPlace;
    combobox2.size = kComboSize;
    combobox2.str = QStringList{QStringLiteral(" ")};
    combobox2.Set();

    load_notice = new MyLabel(l[0]);
    load_notice->setObjectName(QStringLiteral("load_notice"));
    load_notice->setGeometry(kLoadNotice);
    load_notice->setFont(vornFont(VornFace::Medium, kLoadNoticePoints));
    load_notice->setTextColor(QColor::fromRgba(kAccent));
    load_notice->setText(QString::fromLatin1(kLoadNotFinishedText));
    load_notice->hide();

    for (MyLabel* button : {l[5], l[10]}) {
        QObject::connect(button, &MyLabel::mousePressed, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnSaveDown(s, e); });
        QObject::connect(button, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnSave(s, e); });
    }

    // Every one of these closes the sub-panel it sits on, and because nothing else is undone they
    // can share one handler.
    const std::initializer_list<MyLabel*> leaveButtons = {
        Cclutch_panel::l[1], Cclutch_panel::l[3], Cclutch_panel::l[6], C_3dir_panel::l[1],
        C_3dir_panel::l[5],  C_3dir_panel::l[8],  C_7dir_panel::l[1],  C_7dir_panel::l[4],
        C_7dir_panel::l[7],  Ckeil_panel::l[1],   Ckeil_panel::l[2],   Ckeil_panel::l[5],
        Ct80a_panel::l[1],   Ct80a_panel::l[2],   Ct80a_panel::l[5]};
    for (MyLabel* button : leaveButtons) {
        if (!button) continue;
        QObject::connect(button, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnBack2Setting(s, e); });
    }
    for (MyLabel* lightSwitch : {Ckeil_panel::led_panel.l[2], Ct80a_panel::led_panel.l[2]}) {
        if (!lightSwitch) continue;
        // V is a reference into led_editor's selection, so the switch reports the current LED: any
        // brightness other than zero counts as on.
        lightSwitch->setCheckedSource([this] { return V != 0; });
        QObject::connect(lightSwitch, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnToggleLight(s, e); });
    }
    for (MyLabel* start : {Chome_panel::l[6], Chome_panel::l[7]}) {
        if (!start) continue;
        QObject::connect(start, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnConfirm(s, e); });
    }

    // The page was sent to the bottom when it was created, beneath the sub-panels. Lowering them
    // now reverses that, so the first entry shows the page and not a sub-panel.
    lowerSubPanels();
    // The markers are children of the hub picture, not of the page, so hiding or covering the page
    // does not hide them. They must be switched explicitly here, in OnConfirm and in Back2Home.
    for (int m = kMarkerFirst; m <= kMarkerLast; ++m) l[static_cast<std::size_t>(m)]->hide();

    if (Chome_panel::combobox) {
        Ccombobox& cars = *Chome_panel::combobox;
        // Rows follow the order of carsInfo, because OnSetCar stores the row number directly as
        // the car number. Sorting or filtering the names here would select the wrong car.
        cars.str.clear();
        for (const CcarsInfo& car : CfunctionList::carsInfo)
            cars.str << QString::fromStdString(car.name);
        cars.Set();
        connectRowsTo(cars, &Csetting_panel::OnSetCar);
    }

    readColorSlots();

    // What differs between the two sliders; range and wiring are shared by the loop below.
    struct Slider {
        Ctrackbar& bar;
        QPoint place;
        void (Csetting_panel::*move)(MyLabel*, QMouseEvent*);
        void (Csetting_panel::*add)(MyLabel*, QMouseEvent*);
        void (Csetting_panel::*minus)(MyLabel*, QMouseEvent*);
    };
    const Slider sliders[] = {
        {day_light, kDayPlace, &Csetting_panel::OnDayLightMove, &Csetting_panel::OnDayLightAdd,
         &Csetting_panel::OnDayLightMinus},
        {night_light, kNightPlace, &Csetting_panel::OnNightLightMove,
         &Csetting_panel::OnNightLightAdd, &Csetting_panel::OnNightLightMinus},
    };
    for (const Slider& s : sliders) {
        s.bar.parent = l[0];
        s.bar.min = kBrightnessMin;
        s.bar.max = kBrightnessMax;
        s.bar.location = s.place;
        s.bar.Set();
        // The address tells the sliders apart: label 11 captions day and label 12 night. The
        // spoken name is built from that caption's text.
        const int caption = &s.bar == &day_light ? 11 : 12;
        s.bar.setAccessibleName(l[static_cast<std::size_t>(caption)]->text() +
                                QStringLiteral(" brightness"));
        // The inner lambda copies this and the member pointer, so the connection stays valid after
        // the loop and the table are gone.
        const auto bind = [this](void (Csetting_panel::*h)(MyLabel*, QMouseEvent*)) {
            return [this, h](MyLabel* sender, QMouseEvent* e) { (this->*h)(sender, e); };
        };
        QObject::connect(s.bar.back_slider, &MyLabel::mouseMoved, &context_, bind(s.move));
        QObject::connect(s.bar.add, &MyLabel::mouseReleased, &context_, bind(s.add));
        QObject::connect(s.bar.minus, &MyLabel::mouseReleased, &context_, bind(s.minus));
    }
}

void Csetting_panel::OnConfirm(MyLabel*, QMouseEvent*) {
    // 255 is replaced by the first catalogue entry before anything is derived from the car: the
    // preset folder and the function lists below both depend on it.
    if (flash.car == 255) flash.car = 0;
    // With no catalogue entry, or a name that cannot be a folder of its own, there is no
    // preset folder: an empty path lists nothing.
    path = presetFolder(flash.car);
    clearPresetFailure();
    // Must follow the assignment of path, since its first step refreshes the preset list.
    Update();

    Chome_panel::l[0]->hide();
    Chome_panel::l[4]->hide();
    Chome_panel::l[5]->hide();
    // Stops short of the rings, which show only for a selected multi-directional switch. The
    // selection outlives a visit to the home page, so with index 26 still selected ring 28 comes
    // back here.
    for (int m = kMarkerFirst; m < kRingFirst; ++m) l[static_cast<std::size_t>(m)]->show();
    if (isMulti(index)) {
        l[static_cast<std::size_t>(index + 2)]->show();
        l[static_cast<std::size_t>(index + 2)]->raise();
    }

    Chome_panel::l[6]->setBackColor(QColor::fromRgb(kAccent));
    Chome_panel::l[7]->setBackColor(QColor::fromRgb(kAccent));
}

void Csetting_panel::Update() {
    refreshPresets();
    const std::vector<std::string>& list = CfunctionList::CreateList(flash.car);

    // Every function drop-down ends in the one SetFunction, which tells them apart by index and
    // combobox_id. The rows are connected after the owning panel's Update has been given the new
    // list; a box that does not exist is skipped.
    const auto pick = [this](const std::unique_ptr<Ccombobox>& box) {
        if (box) connectRowsTo(*box, &Csetting_panel::SetFunction);
    };
    Cclutch_panel::Update(list);
    pick(Cclutch_panel::clutch_left);
    pick(Cclutch_panel::clutch_right);
    C_3dir_panel::Update(list);
    for (const auto& box : C_3dir_panel::_3dir) pick(box);
    C_7dir_panel::Update(list);
    for (const auto& box : C_7dir_panel::_7dir) pick(box);
    Ckeil_panel::Update(list);
    pick(Ckeil_panel::combobox);
    Ct80a_panel::Update(list);
    pick(Ct80a_panel::combobox_up);
    pick(Ct80a_panel::combobox_down);
}

void Csetting_panel::OnSet(MyLabel* sender, QMouseEvent*) {
    int m = sender->number();
    // A ring lies over its switch and takes its clicks: 28 is treated as 26, and 29 as 27.
    if (m == kRingFirst || m == kRingFirst + 1) m -= 2;
    const Kind kind = kindOf(m);
    if (kind == Kind::None) return;

    // index still names the previous control here, because led_editor.select comes last. Selecting
    // earlier would restore the look of the new marker and leave the old one highlighted. With
    // index 0, before any selection, neither branch applies.
    if (control::hasLed(index))
        paintMarker(index, false);
    else if (isMulti(index))
        l[static_cast<std::size_t>(index + 2)]->hide();

    if (kind == Kind::MultiSwitch) {
        l[static_cast<std::size_t>(m + 2)]->show();
        l[static_cast<std::size_t>(m + 2)]->raise();
    }
    raise(showSubPanelCodes(m));
    // Raising the panel does not carry this head along, as it is not a child of the panel. It has
    // to be raised after the panel, and sent back for any other control so that it does not show
    // over that control's panel.
    if (kind == Kind::MultiSwitch)
        raise(multiLastHead());
    else
        lower(multiLastHead());
    led_editor.select(m);
}

// The sender gives the row, index the control and combobox_id the input. All checks come before
// the first write, so a rejected row changes neither the image nor the hub.
void Csetting_panel::SetFunction(MyLabel* sender, QMouseEvent*) {
    const Kind kind = kindOf(index);
    if (kind == Kind::None) return;
    const int r = sender->number();
    if (flash.car >= CfunctionList::car_number) return;
    // The lists must be complete before car.function is measured and read below.
    CfunctionList::waitForLists();
    const CcarsInfo& car = CfunctionList::carsInfo[flash.car];
    // A row always names a position in the list it was built from.
    if (r < 0 || static_cast<std::size_t>(r) >= car.function.size()) return;
    // Keeps the low eight bits, the size of a function byte in the image: 261 (0x0105) becomes 5.
    const auto code = static_cast<std::uint8_t>(
        static_cast<std::uint16_t>(car.function[static_cast<std::size_t>(r)]));
    const int k = combobox_id;

    // A button has one input, whichever drop-down id is recorded.
    if (std::uint8_t* byte = control::functionByte(flash, index, kind == Kind::Button ? 0 : k))
        *byte = code;

    // The codes are drawn from the image, so this has to come after the byte is written.
    showSubPanelCodes(index);

    vorn.SetFunction(code, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(k));
}

// Carries the image to the widgets. The slider values are set directly, not through
// storeBrightness, so showing what was read does not send brightness requests back to the hub.
void Csetting_panel::UpdateSettings() {
    for (int m = control::kButtonFirst; m < control::kMultiFirst; ++m) paintMarker(m, false);

    day_light.value = flash.day_brightness;
    night_light.value = flash.night_brightness;
    day_light.Update();
    night_light.Update();

    // Limits the value to the last row, so a stored 7 becomes 4 and shows as "Effect 5". The
    // corrected number stays in the image, but this method does not send it.
    if (flash.animation > kEffectCount - 1) flash.animation = kEffectCount - 1;
    const QString effect = combobox1.str.value(flash.animation);
    combobox1.item1.text = effect;
    combobox1.setHeadText(effect);

    combobox2.setHeadText(QString::fromStdString(configName(flash)));
}

void Csetting_panel::OnSetCar(MyLabel* sender, QMouseEvent*) {
    const int r = sender->number();
    // The upper limit of 255 keeps the cast to one byte from wrapping to a different car when the
    // catalogue is longer. The preset folder and function lists are not touched here; they follow
    // at the next OnConfirm.
    if (r < 0 || r >= CfunctionList::car_number || r > 255) return;
    flash.car = static_cast<std::uint8_t>(r);
    Chome_panel::Update();
    vorn.SetCar(flash.car);
}

void Csetting_panel::OnSetAnimation(MyLabel* sender, QMouseEvent*) {
    const int r = sender->number();
    if (r < 0 || r >= combobox1.str.size()) return;
    combobox1.item1.text = combobox1.str[r];
    combobox1.setHeadText(combobox1.str[r]);
    flash.animation = static_cast<std::uint8_t>(r);
    vorn.SetAnimation(static_cast<std::uint8_t>(r));
}

// The hub call names only which brightness changed, 1 for day and 0 for night, and carries no
// value. The image must therefore hold the new one before the call.
void Csetting_panel::storeBrightness(Ctrackbar& slider, bool day) {
    const auto value = static_cast<std::uint8_t>(slider.value);
    if (day)
        flash.day_brightness = value;
    else
        flash.night_brightness = value;
    vorn.SetBrightness(day ? 1 : 0);
}

void Csetting_panel::OnDayLightMove(MyLabel* sender, QMouseEvent* e) {
    // A move that OnSliderMove answers with false stores nothing and sends nothing, which avoids a
    // request for each mouse event.
    if (day_light.OnSliderMove(sender, e)) storeBrightness(day_light, true);
}

void Csetting_panel::OnNightLightMove(MyLabel* sender, QMouseEvent* e) {
    if (night_light.OnSliderMove(sender, e)) storeBrightness(night_light, false);
}

namespace {

// Plus checks only the top and minus only the bottom: a hub value below the range is
// raised a step at a time.
bool stepUp(Ctrackbar& slider) {
    if (slider.value + 1 > slider.max) return false;
    ++slider.value;
    slider.Update();
    return true;
}

// At 10 the test sees 9 < 10 and stops. A value already below the range, such as 5, is refused as
// well, so minus never takes it lower.
bool stepDown(Ctrackbar& slider) {
    if (slider.value - 1 < slider.min) return false;
    --slider.value;
    slider.Update();
    return true;
}

}  // namespace

void Csetting_panel::OnDayLightAdd(MyLabel*, QMouseEvent*) {
    if (stepUp(day_light)) storeBrightness(day_light, true);
}

void Csetting_panel::OnNightLightAdd(MyLabel*, QMouseEvent*) {
    if (stepUp(night_light)) storeBrightness(night_light, false);
}

void Csetting_panel::OnDayLightMinus(MyLabel*, QMouseEvent*) {
    if (stepDown(day_light)) storeBrightness(day_light, true);
}

void Csetting_panel::OnNightLightMinus(MyLabel*, QMouseEvent*) {
    if (stepDown(night_light)) storeBrightness(night_light, false);
}

void Csetting_panel::OnToggleLight(MyLabel*, QMouseEvent*) { led_editor.toggleLight(); }

// Only the stacking changes: the selection stays, and the marker keeps its selected look on the
// page.
void Csetting_panel::OnBack2Setting(MyLabel*, QMouseEvent*) {
    lowerSubPanels();
    lower(multiLastHead());
}

// Leaves index alone, so the same control is still selected at the next entry. The head lying on
// the window is not handled here; OnBack lowers it afterwards.
void Csetting_panel::Back2Home() {
    // The arrow was last drawn pressed when a click brought us here; without the reset it could
    // still look that way when the page opens again.
    showButtonLook(l[1], kBack, ButtonLook::Normal);
    Chome_panel::l[0]->show();
    Chome_panel::l[4]->show();
    Chome_panel::l[5]->show();
    lowerSubPanels();
    for (int m = kMarkerFirst; m <= kMarkerLast; ++m) l[static_cast<std::size_t>(m)]->hide();
}

void Csetting_panel::OnBack(MyLabel*, QMouseEvent*) {
    Back2Home();
    lower(multiLastHead());
}

void Csetting_panel::OnBackEnter(MyLabel*, QEnterEvent*) {
    showButtonLook(l[1], kBack, ButtonLook::Enter);
}
void Csetting_panel::OnBackLeave(MyLabel*, QEvent*) {
    showButtonLook(l[1], kBack, ButtonLook::Normal);
}
void Csetting_panel::OnBackPressed(MyLabel*, QMouseEvent*) {
    showButtonLook(l[1], kBack, ButtonLook::Pressed);
}
