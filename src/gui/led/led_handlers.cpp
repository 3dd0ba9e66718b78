/*
 * Turns mouse events on the LED panels into changes of the selected LED and of the slot table. A
 * press on the palette places the cursor and starts a drag; each move while mouse_down is set
 * becomes a hue and saturation for the editor, which stores and sends them. The slot handlers take
 * the slot number from the sender, clear the old highlight, move color_id and then redraw both
 * panels, because both show the same table. wireLedPanel makes the connections and needs a panel
 * whose widgets are already built.
 */
#include "gui/led/led_handlers.h"

#include <QMouseEvent>

#include "core/colour/colour_math.h"
#include "gui/led/led_editor.h"
#include "gui/led/led_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"

namespace led {

namespace {

// Distance from the cursor's top left corner to the pointer: a press at (50, 60) puts the corner
// at (40, 50).
constexpr QPoint kPressGrab{10, 10};

// Both LED panels, as far as they are built.
template <class Action>
void forBothPanels(Action action) {
    for (Cled_panel* panel : {&Ckeil_panel::led_panel, &Ct80a_panel::led_panel}) {
        if (panel->l[Cled_panel::Background] != nullptr) action(*panel);
    }
}

// Returns nullptr for a number out of range and for a slot not yet built, so callers can pass
// color_id unchecked.
Ccolor_slot* slotOf(Cled_panel& panel, int number) {
    if (number < 0 || number >= kColorSlots) return nullptr;
    Ccolor_slot& s = panel.color_slot[static_cast<std::size_t>(number)];
    return s.base ? &s : nullptr;
}

// Finds the ring through color_id, so it has to run before color_id takes the new number.
void unhighlightSelected() {
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showPlainFrame();
    });
}

}  // namespace

void paletteDown(LedEditor& editor, MyLabel* sender, QMouseEvent* e) {
    // With the light off the press is ignored, and since mouse_down stays unset no drag begins.
    Cled_panel* panel = editor.selection().V == 0 ? nullptr : editor.panel();
    if (panel == nullptr || panel->l[Cled_panel::Palette] == nullptr) return;
    MyLabel* palette = panel->l[Cled_panel::Palette];
    const QPointF at = palette->mapFromGlobal(sender->mapToGlobal(e->position()));
    // A press beside the disc puts the cursor on its rim, where the first move would take
    // it, so a stored cursor position is always one on the palette.
    double x = static_cast<int>(at.x()) - kPressGrab.x();
    double y = static_cast<int>(at.y()) - kPressGrab.y();
    // Location2HSV needs somewhere to put hue and saturation, but a press does not use them: the
    // LED changes colour with the first move.
    double h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    panel->l[Cled_panel::Cursor]->move(static_cast<int>(x), static_cast<int>(y));
    panel->mouse_down = true;
    panel->mouse_location_to_controller = kPressGrab;
}

// Serves moves from the cursor as well as from the palette, so positions are converted from
// whichever widget sent them.
void cursorMove(LedEditor& editor, MyLabel* sender, QMouseEvent* e) {
    Cled_panel* panel = editor.panel();
    if (panel == nullptr || !panel->mouse_down || editor.selection().V == 0 ||
        panel->l[Cled_panel::Palette] == nullptr)
        return;
    MyLabel* palette = panel->l[Cled_panel::Palette];
    // Through the sender's own position: the pointer's screen position is not known on
    // every desktop, the sender's offset to the palette is.
    const QPointF at = palette->mapFromGlobal(sender->mapToGlobal(e->position())) -
                       QPointF(panel->mouse_location_to_controller);
    // The grab offset is already taken off, so x and y are the cursor's corner: a pointer at (70,
    // 42) gives (60, 32). Location2HSV may adjust them, and the cursor follows the adjusted
    // values.
    double x = at.x(), y = at.y(), h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    panel->l[Cled_panel::Cursor]->move(static_cast<int>(x), static_cast<int>(y));
    // A report that did not go out has taken the link down; the monitor shows that.
    editor.setHueSaturation(h, s);
}

void pickColor(LedEditor& editor, MyLabel* sender, QMouseEvent* e) {
    // The right button belongs to the disc's "Delete" menu. While the selected LED is off, no slot
    // can be picked.
    if (e->button() == Qt::RightButton || editor.selection().V == 0) return;
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return;
    const Sslot& record = slot_data[static_cast<std::size_t>(number)];
    if (record.empty != 0) return;

    unhighlightSelected();
    color_id = number;
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showHighlight();
    });

    // A slot stored while the LED was off turns it off: the switch says so.
    editor.setColour(record.H, record.S, record.V);
    // Runs after setColour, which works out the colour used here but neither paints nor moves the
    // cursor. The position comes from the record, as addColor saved it.
    forBothPanels([&](Cled_panel& p) {
        p.showCursorColour(editor.selection().color);
        p.l[Cled_panel::Cursor]->move(record.cursor_left, record.cursor_top);
    });
}

// False means only that the file could not be written; a release that is ignored returns true.
bool addColor(LedEditor& editor, MyLabel* sender, QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return true;
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return true;
    unhighlightSelected();
    color_id = number;
    Sslot& record = slot_data[static_cast<std::size_t>(number)];
    // The frame around a filled disc also sends its releases here, and a filled record must not be
    // overwritten.
    if (record.empty == 0) return true;

    const LedSelection& led = editor.selection();
    record.empty = 0;
    // Cut to whole units as in the LED record, so picking the slot later gives back the same H, S
    // and V.
    record.H = static_cast<std::uint16_t>(static_cast<int>(led.H));
    record.S = static_cast<std::uint8_t>(static_cast<int>(led.S));
    record.V = static_cast<std::uint8_t>(static_cast<int>(led.V));
    if (Cled_panel* panel = editor.panel(); panel && panel->l[Cled_panel::Cursor]) {
        record.cursor_top = static_cast<std::uint16_t>(panel->l[Cled_panel::Cursor]->y());
        record.cursor_left = static_cast<std::uint16_t>(panel->l[Cled_panel::Cursor]->x());
    }
    // Without the file the slot stays filled for this run only.
    const bool written = writeColorSlots();
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->showHighlight();
        p.Update();
    });
    return written;
}

// Unlike the other slot handlers it does not look at the button, so a release of either one on the
// menu item deletes.
bool deleteColor(LedEditor&, MyLabel* sender, QMouseEvent*) {
    const int number = sender->number();
    if (number < 0 || number >= kColorSlots) return true;
    unhighlightSelected();
    color_id = number;
    // Only the flag changes: H, S, V and the cursor position stay in the record, and in the file,
    // until addColor fills the slot again.
    slot_data[static_cast<std::size_t>(number)].empty = 1;
    const bool written = writeColorSlots();
    forBothPanels([](Cled_panel& p) {
        if (Ccolor_slot* s = slotOf(p, color_id)) s->Update();
    });
    return written;
}

// Each slot must have been through Set, as its widgets are the senders here. The connections end
// when context is destroyed.
void wireLedPanel(Cled_panel& panel, QObject* context, const Handlers& h) {
    for (int k = 0; k < kColorSlots; ++k) {
        Ccolor_slot& s = panel.color_slot[static_cast<std::size_t>(k)];
        // The loop leaves color_id at 13, the last slot, whatever it was before.
        color_id = k;
        s.Update();
        QObject::connect(s.base, &MyLabel::mouseReleased, context, h.addColor);
        QObject::connect(s.item_add, &MyLabel::mouseReleased, context, h.addColor);
        QObject::connect(s.item_delete, &MyLabel::mouseReleased, context, h.deleteColor);
        QObject::connect(s.slot, &MyLabel::mouseReleased, context, h.pickColor);
    }
    // A drag is reported by the widget that took the press, so both the cursor and the palette
    // feed cursorMove.
    QObject::connect(panel.l[Cled_panel::Cursor], &MyLabel::mouseMoved, context, h.cursorMove);
    QObject::connect(panel.l[Cled_panel::Palette], &MyLabel::mouseMoved, context, h.cursorMove);
    QObject::connect(panel.l[Cled_panel::Palette], &MyLabel::mousePressed, context, h.paletteDown);
}

}  // namespace led
