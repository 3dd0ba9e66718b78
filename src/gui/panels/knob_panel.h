#pragma once
// The knob switch's sub-panel: six drop-downs, one per knob position. Control indexes 24
// and 25 both open it and edit the same six inputs; the input number of a drop-down is its
// place in _3dir, and which knob byte it stands for comes from control::kKnobSlot.
//
// One panel of this kind exists; its labels and drop-downs are static. They belong to the
// parent's widget tree and are created by Set.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/panels/subpanel.h"

class Ccombobox;
class MyLabel;
class QWidget;

class C_3dir_panel {
  public:
    static constexpr int kLabelCount = 9;
    static constexpr int kInputs = 6;
    // 0 panel, 1 back, 2..4 pictures, 5 "Save" button, 6 title, 7 heading, 8 caption.
    static constexpr subpanel::FrameSlots kFrame{1, 5, 6, 7, 8};

    // The window's base surface; set before Set.
    QWidget* parent = nullptr;

    static bool ready;
    static std::array<MyLabel*, kLabelCount> l;
    // 0 top left, 1 bottom left, 2 top right, 3 bottom right, 4 middle left, 5 middle right.
    static std::array<std::unique_ptr<Ccombobox>, kInputs> _3dir;

    void Set();
    static void Update(const std::vector<std::string>& str);
    // Shows the image's codes, clamping codes above 99 (clamp requests carry index 24).
    static void UpdateSettings();
};
