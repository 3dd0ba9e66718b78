#pragma once
// The LED panel: the colour editor inside the button and toggle-switch sub-panels. A
// caption, the selected LED's on/off switch, the hue/saturation palette with its draggable
// cursor, and the fourteen colour slots shared with the other LED panel.
//
// The palette's press and move and the slots' releases go to the main window's handlers
// (led_handlers.h), which change the LED being edited through the LedEditor; the panel
// itself only tracks whether its cursor is held.

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>

#include "gui/led/color_slot.h"

class MyLabel;
class QColor;
class QMouseEvent;
class QWidget;

class Cled_panel {
  public:
    static constexpr QSize kSize{350, 310};
    static constexpr QPoint kCaptionPlace{10, 10};
    static constexpr QPoint kSwitchPlace{305, 10};
    static constexpr QSize kSwitchSize{32, 18};
    static constexpr QPoint kPalettePlace{90, 40};
    static constexpr int kPaletteSize = 172;
    static constexpr QPoint kCursorStart{33, 33};
    static constexpr int kCursorSize = 23;
    static constexpr const char* kSwitchOnPicture = "switch_on.png";
    static constexpr const char* kSwitchOffPicture = "switch_off.png";
    // Slot k: frame at (5 + 51 * (k % 7), 230 + 42 * (k / 7)).
    static constexpr int kSlotsPerRow = 7;
    static constexpr QPoint kSlotFirst{5, 230};
    static constexpr QSize kSlotPitch{51, 42};

    enum Label { Background, Caption, Switch, Palette, Cursor, kLabelCount };

    QWidget* parent = nullptr;  // set before Set
    std::array<MyLabel*, kLabelCount> l{};
    std::array<Ccolor_slot, kColorSlots> color_slot;
    QPoint location;  // of the panel in parent; set before Set
    bool mouse_down = false;
    QPoint mouse_location_to_controller;  // where the pointer holds the cursor

    // Builds the panel and its slots; a second Set builds them afresh.
    void Set();
    // Redraws slot color_id.
    void Update();

    void OnCursorDown(MyLabel* sender, QMouseEvent* e);
    void OnCursorUp(MyLabel* sender, QMouseEvent* e);

    // The switch's look: the LED on or off.
    void showSwitch(bool on);
    // The cursor: a disc of `colour` in a white ring.
    void showCursorColour(const QColor& colour);

    // The caption's and the slot menus' texts.
    void setTexts(const QString& caption, const QString& add, const QString& del);
};
