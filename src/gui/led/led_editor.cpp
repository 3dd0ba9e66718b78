/*
 * Keeps the selection, its LED record in flash, the panel's widgets and the hub in step. Selecting
 * reads the record into the selection and the widgets and sends nothing. The colour setters go the
 * other way: selection first, then storeAndSend for the record, the marker and the hub.
 * toggleLight changes the record's V first and copies it back into the selection.
 */
#include "gui/led/led_editor.h"

#include <algorithm>

#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"

// Fractions are cut, not rounded: a hue of 119.9 is drawn as 119. storeAndSend cuts the same way,
// so screen and record agree.
QColor ledRgb(double h, double s, double v) {
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, static_cast<std::int32_t>(h), static_cast<std::int32_t>(s),
             static_cast<std::int32_t>(v));
    return QColor(r, g, b);
}

LedEditor::LedEditor(MarkerPainter showSelected) : showSelected_(std::move(showSelected)) {}

bool LedEditor::hasLed() const { return control::hasLed(selection_.index); }

Cled_panel* LedEditor::panelFor(int controlIndex) {
    switch (control::kindOf(controlIndex)) {
        case control::Kind::Button:
            return &Ckeil_panel::led_panel;
        case control::Kind::Toggle:
            return &Ct80a_panel::led_panel;
        default:
            return nullptr;
    }
}

void LedEditor::select(int controlIndex) {
    // The index changes even for a control without an LED; H, S, V and colour then keep the
    // previous selection's values.
    selection_.index = controlIndex;
    const SLed* record = control::ledRecord(flash, control::ledOf(controlIndex));
    if (record == nullptr) return;
    selection_.H = record->H;
    selection_.S = record->S;
    selection_.V = record->V;
    selection_.color = ledRgb(selection_.H, selection_.S, selection_.V);

    // Relies on each control with an LED record being a Button or a Toggle, since panelFor returns
    // nullptr for other kinds.
    Cled_panel& led = *panel();
    double x = 0, y = 0;
    HSV2Location(static_cast<std::int32_t>(selection_.H), static_cast<std::int32_t>(selection_.S),
                 &x, &y);
    if (led.l[Cled_panel::Cursor])
        led.l[Cled_panel::Cursor]->move(static_cast<int>(x), static_cast<int>(y));
    led.showCursorColour(selection_.color);
    if (showSelected_) showSelected_(controlIndex, selection_.color);
    // Only the ring goes; color_id itself still names the slot acted on last.
    if (color_id >= 0 && color_id < kColorSlots)
        led.color_slot[static_cast<std::size_t>(color_id)].showPlainFrame();
    led.showSwitch(selection_.V != 0);
}

// Without an LED the selection still takes the new hue and saturation, but storeAndSend returns
// false.
bool LedEditor::setHueSaturation(double h, double s) {
    selection_.H = h;
    selection_.S = s;
    selection_.color = ledRgb(selection_.H, selection_.S, selection_.V);
    if (Cled_panel* led = panel()) led->showCursorColour(selection_.color);
    return storeAndSend();
}

bool LedEditor::setColour(double h, double s, double v) {
    selection_.H = h;
    selection_.S = s;
    selection_.V = v;
    selection_.color = ledRgb(h, s, v);
    Cled_panel* led = panel();
    // The selection already holds the colour here, though nothing is stored or sent.
    if (led == nullptr) return false;
    const bool sent = storeAndSend();
    led->showSwitch(selection_.V != 0);
    return sent;
}

bool LedEditor::toggleLight() {
    SLed* record = control::ledRecord(flash, control::ledOf(selection_.index));
    if (record == nullptr) return false;
    // A value above 100 from the hub counts as fully on.
    record->V = static_cast<std::uint8_t>(100 - std::min<int>(record->V, 100));
    selection_.V = record->V;
    const bool sent = vorn.SetLED(static_cast<std::uint8_t>(control::ledOf(selection_.index)));

    Cled_panel& led = *panel();
    led.showSwitch(selection_.V != 0);
    // H and S are untouched by the switch, but the colour depends on V and has to be worked out
    // again.
    selection_.color = ledRgb(selection_.H, selection_.S, selection_.V);
    led.showCursorColour(selection_.color);
    if (showSelected_) showSelected_(selection_.index, selection_.color);
    return sent;
}

// The colour member is not recomputed, so it does not match H, S and V until a later call sets it.
void LedEditor::assume(int controlIndex, double h, double s, double v) {
    selection_.index = controlIndex;
    selection_.H = h;
    selection_.S = s;
    selection_.V = v;
}

// SetLED is given only the LED's number, so the record is filled before the call. The record and
// the marker keep the new colour even when sending fails.
bool LedEditor::storeAndSend() {
    const int led = control::ledOf(selection_.index);
    SLed* record = control::ledRecord(flash, led);
    if (record == nullptr) return false;
    record->H = static_cast<std::uint16_t>(static_cast<int>(selection_.H));
    record->S = static_cast<std::uint8_t>(static_cast<int>(selection_.S));
    record->V = static_cast<std::uint8_t>(static_cast<int>(selection_.V));
    if (showSelected_) showSelected_(selection_.index, selection_.color);
    return vorn.SetLED(static_cast<std::uint8_t>(led));
}
