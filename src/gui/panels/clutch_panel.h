#pragma once
// The clutch paddles' sub-panel: which function each paddle sends. Control indexes 22 and
// 23 (the left and right markers) both open it and edit the same two inputs.
//
// One panel of this kind exists; its labels and drop-downs are static so that the settings
// panel reaches them. They belong to the parent's widget tree and exist from Set on; a
// second Set (a new window) builds them afresh.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/panels/subpanel.h"

class Ccombobox;
class MyLabel;
class QWidget;

class Cclutch_panel {
  public:
    static constexpr int kLabelCount = 7;
    // 0 panel, 1 back, 2 picture, 3 "Save" button, 4 title, 5 heading, 6 caption.
    static constexpr subpanel::FrameSlots kFrame{1, 3, 4, 5, 6};

    // The window's base surface; set before Set.
    QWidget* parent = nullptr;

    static bool ready;
    static std::array<MyLabel*, kLabelCount> l;
    static std::unique_ptr<Ccombobox> clutch_left;   // id 0, clutch[0]
    static std::unique_ptr<Ccombobox> clutch_right;  // id 1, clutch[1]

    void Set();
    // Gives both drop-downs the car's function names; the first call builds them.
    static void Update(const std::vector<std::string>& str);
    // Shows the image's codes, clamping codes above 99 (clamp requests carry index 22).
    static void UpdateSettings();
};
