#include "gui/led/led_handlers.h"

#include <QMouseEvent>

#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/app/main_window.h"
#include "gui/led/led_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace led {

namespace {

constexpr QPoint kPressGrab{10, 10};
constexpr const char* kSwitchOn = "switch_on.png";
constexpr const char* kSwitchOff = "switch_off.png";

bool isLedControl(int index) { return control::ledOffset(index - control::kButtonFirst) >= 0; }

// Both LED panels, as far as they are built.
template <class Action>
void forBothPanels(Action action) {
    for (Cled_panel* panel : {&Ckeil_panel::led_panel, &Ct80a_panel::led_panel}) {
        if (panel->l[Cled_panel::Background] != nullptr) action(*panel);
    }
}

Ccolor_slot* slotOf(Cled_panel& panel, int number) {
    if (number < 0 || number >= kColorSlots) return nullptr;
    Ccolor_slot& s = panel.color_slot[static_cast<std::size_t>(number)];
    return s.base ? &s : nullptr;
}

void unhighlightSelected() {
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showPlainFrame();
    });
}

QColor rgbOf(int h, int s, int v) {
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, h, s, v);
    return {r, g, b};
}

// Stores the page's colour, truncated, in the selected LED's record and sends it.
void storeAndSend(Csetting_panel& page) {
    const int led = page.index - control::kButtonFirst;
    SLed* record = control::ledRecord(flash, led);
    if (record == nullptr) return;
    record->H = static_cast<std::uint16_t>(static_cast<int>(page.H));
    record->S = static_cast<std::uint8_t>(static_cast<int>(page.S));
    record->V = static_cast<std::uint8_t>(static_cast<int>(page.V));
    page.paintMarker(page.index, true);
    vorn.SetLED(static_cast<std::uint8_t>(led));
}

}  // namespace

Cled_panel* panelFor(int index) {
    if (index >= control::kButtonFirst && index < control::kButtonFirst + control::kButtonCount)
        return &Ckeil_panel::led_panel;
    if (index >= control::kToggleFirst && index < control::kToggleFirst + control::kToggleCount)
        return &Ct80a_panel::led_panel;
    return nullptr;
}

void paletteDown(Csetting_panel& page, MyLabel* sender, QMouseEvent* e) {
    Cled_panel* panel = page.V == 0 ? nullptr : panelFor(page.index);
    if (panel == nullptr || panel->l[Cled_panel::Palette] == nullptr) return;
    MyLabel* palette = panel->l[Cled_panel::Palette];
    const QPointF at = palette->mapFromGlobal(sender->mapToGlobal(e->position()));
    // A press beside the disc puts the cursor on its rim, where the first move would take
    // it, so a stored cursor position is always one on the palette.
    double x = static_cast<int>(at.x()) - kPressGrab.x();
    double y = static_cast<int>(at.y()) - kPressGrab.y();
    double h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    panel->l[Cled_panel::Cursor]->move(static_cast<int>(x), static_cast<int>(y));
    panel->mouse_down = true;
    panel->mouse_location_to_controller = kPressGrab;
}

void cursorMove(Csetting_panel& page, MyLabel* sender, QMouseEvent* e) {
    Cled_panel* panel = panelFor(page.index);
    if (panel == nullptr || !panel->mouse_down || page.V == 0 ||
        panel->l[Cled_panel::Palette] == nullptr)
        return;
    MyLabel* palette = panel->l[Cled_panel::Palette];
    // Through the sender's own position: the pointer's screen position is not known on
    // every desktop, the sender's offset to the palette is.
    const QPointF at = palette->mapFromGlobal(sender->mapToGlobal(e->position())) -
                       QPointF(panel->mouse_location_to_controller);
    double x = at.x(), y = at.y(), h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    MyLabel* cursor = panel->l[Cled_panel::Cursor];
    cursor->move(static_cast<int>(x), static_cast<int>(y));

    page.H = h;
    page.S = s;
    page.color =
        rgbOf(static_cast<int>(page.H), static_cast<int>(page.S), static_cast<int>(page.V));
    cursor->setPicture(PaintCircle(Cled_panel::kCursorSize, 2, Qt::white, page.color));
    storeAndSend(page);
}

void pickColor(Csetting_panel& page, MyLabel* sender, QMouseEvent* e) {
    if (e->button() == Qt::RightButton || page.V == 0) return;
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return;
    const Sslot& record = slot_data[static_cast<std::size_t>(number)];
    if (record.empty != 0) return;

    unhighlightSelected();
    color_id = number;
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showHighlight();
    });

    page.H = record.H;
    page.S = record.S;
    page.V = record.V;
    page.color = rgbOf(record.H, record.S, record.V);
    if (isLedControl(page.index)) storeAndSend(page);

    forBothPanels([&](Cled_panel& p) {
        p.l[Cled_panel::Cursor]->setPicture(
            PaintCircle(Cled_panel::kCursorSize, 2, Qt::white, page.color));
        p.l[Cled_panel::Cursor]->move(record.cursor_left, record.cursor_top);
    });
    // A slot stored while the LED was off turns it off: the switch says so.
    if (Cled_panel* panel = panelFor(page.index))
        panel->l[Cled_panel::Switch]->setPicture(loadPicture(page.V != 0 ? kSwitchOn : kSwitchOff));
}

void addColor(Csetting_panel& page, MyLabel* sender, QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return;
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return;
    unhighlightSelected();
    color_id = number;
    Sslot& record = slot_data[static_cast<std::size_t>(number)];
    if (record.empty == 0) return;

    record.empty = 0;
    record.H = static_cast<std::uint16_t>(static_cast<int>(page.H));
    record.S = static_cast<std::uint8_t>(static_cast<int>(page.S));
    record.V = static_cast<std::uint8_t>(static_cast<int>(page.V));
    if (Cled_panel* panel = panelFor(page.index); panel && panel->l[Cled_panel::Cursor]) {
        record.cursor_top = static_cast<std::uint16_t>(panel->l[Cled_panel::Cursor]->y());
        record.cursor_left = static_cast<std::uint16_t>(panel->l[Cled_panel::Cursor]->x());
    }
    writeColorSlots();
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showHighlight();
        p.Update();
    });
}

void deleteColor(Csetting_panel&, MyLabel* sender, QMouseEvent*) {
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return;
    unhighlightSelected();
    color_id = number;
    slot_data[static_cast<std::size_t>(number)].empty = 1;
    writeColorSlots();
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->Update();
    });
}

void wireLedPanel(Cled_panel& panel, QObject* context, const Handlers& h) {
    for (int k = 0; k < kColorSlots; ++k) {
        Ccolor_slot& s = panel.color_slot[static_cast<std::size_t>(k)];
        color_id = k;
        s.Update();
        QObject::connect(s.base, &MyLabel::mouseReleased, context, h.addColor);
        QObject::connect(s.item_add, &MyLabel::mouseReleased, context, h.addColor);
        QObject::connect(s.item_delete, &MyLabel::mouseReleased, context, h.deleteColor);
        QObject::connect(s.slot, &MyLabel::mouseReleased, context, h.pickColor);
    }
    QObject::connect(panel.l[Cled_panel::Cursor], &MyLabel::mouseMoved, context, h.cursorMove);
    QObject::connect(panel.l[Cled_panel::Palette], &MyLabel::mouseMoved, context, h.cursorMove);
    QObject::connect(panel.l[Cled_panel::Palette], &MyLabel::mousePressed, context, h.paletteDown);
}

}  // namespace led

namespace VORN_HUB_STUDIO {

void VORN_HUB_STUDIO::AddColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::addColor(*setting_panel, sender, e);
}

void VORN_HUB_STUDIO::DeleteColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::deleteColor(*setting_panel, sender, e);
}

void VORN_HUB_STUDIO::PickColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::pickColor(*setting_panel, sender, e);
}

void VORN_HUB_STUDIO::OnCursorMove(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::cursorMove(*setting_panel, sender, e);
}

void VORN_HUB_STUDIO::OnPaletteDown(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::paletteDown(*setting_panel, sender, e);
}

}  // namespace VORN_HUB_STUDIO
