#pragma once
// The multi-directional switches' sub-panel: seven drop-downs for the inputs of switch s,
// opened through control index 26 + s. The input number of a drop-down is its place in
// _7dir; which byte of multi_switch[s] it stands for comes from control::kMultiSlot.
//
// The seventh drop-down (id 6, along the panel's bottom) is built on the window itself so
// that its opened list may reach below the base surface; its head is then moved into the
// panel. One panel of this kind exists; its fields are static and created by Set.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/panels/subpanel.h"

class Ccombobox;
class MyLabel;
class QWidget;

class C_7dir_panel {
  public:
    static constexpr int kLabelCount = 8;
    static constexpr int kInputs = 7;
    static constexpr int kWindowCombo = 6;
    // 0 panel, 1 back, 2, 3 pictures, 4 "Save" button, 5 title, 6 heading, 7 caption.
    static constexpr subpanel::FrameSlots kFrame{1, 4, 5, 6, 7};

    // The window's base surface; set before Set. Its parent is the window.
    static QWidget* parent;

    static bool ready;
    static std::array<MyLabel*, kLabelCount> l;
    // 0 above, 1 below, 2 left and 3 right of the switch picture; 4 lower row left,
    // 5 lower row right; 6 bottom, full width.
    static std::array<std::unique_ptr<Ccombobox>, kInputs> _7dir;

    void Set();
    static void Update(const std::vector<std::string>& str);
    // Shows switch s's codes (s = 0 or 1), clamping codes above 99 (requests carry 26 + s).
    static void UpdateSettings(std::int32_t s);
};
