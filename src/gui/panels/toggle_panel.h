#pragma once
// The toggle switches' sub-panel: the functions of the up and down positions of switch t
// (control index 20 + t) and, in its LED panel, the switch's colour. One panel of this
// kind exists; its fields are static.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/led/led_panel.h"
#include "gui/panels/subpanel.h"

class Ccombobox;
class MyLabel;
class QWidget;

class Ct80a_panel {
  public:
    static constexpr int kLabelCount = 7;
    // 0 panel, 1 back, 2 "Save" button, 3 title, 4 heading, 5 caption, 6 picture.
    static constexpr subpanel::FrameSlots kFrame{1, 2, 3, 4, 5};
    static constexpr QPoint kLedPlace{5, 210};

    // The window's base surface; set before Set.
    QWidget* parent = nullptr;

    static bool ready;
    static std::array<MyLabel*, kLabelCount> l;
    static std::unique_ptr<Ccombobox> combobox_up;    // id 0, toggle[t].function_up
    static std::unique_ptr<Ccombobox> combobox_down;  // id 1, toggle[t].function_down
    static Cled_panel led_panel;                      // serves control indexes 20, 21

    void Set();
    static void Update(const std::vector<std::string>& str);
    // Shows switch t's codes (t = 0, 1), clamping codes above 99 (request index 20 + t),
    // and redraws the selected colour slot.
    static void UpdateSettings(std::int32_t t);
};
