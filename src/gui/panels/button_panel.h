#pragma once
// The push buttons' sub-panel: the function of button b (control index 14 + b) and, in its
// LED panel, the button's colour. One panel of this kind exists; its fields are static.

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

class Ckeil_panel {
  public:
    static constexpr int kLabelCount = 6;
    // 0 panel, 1 back, 2 "Save" button, 3 title, 4 heading, 5 caption.
    static constexpr subpanel::FrameSlots kFrame{1, 2, 3, 4, 5};
    static constexpr QPoint kLedPlace{5, 165};

    // The window's base surface; set before Set.
    QWidget* parent = nullptr;

    static bool ready;
    static std::array<MyLabel*, kLabelCount> l;
    static std::unique_ptr<Ccombobox> combobox;  // id 0, button[b].function
    static Cled_panel led_panel;                 // serves control indexes 14..19

    void Set();
    static void Update(const std::vector<std::string>& str);
    // Shows button b's code (b = 0..5), clamping one above 99 (request index 14 + b), and
    // redraws the selected colour slot.
    static void UpdateSettings(std::int32_t b);
};
