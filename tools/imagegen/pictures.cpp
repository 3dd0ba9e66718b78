/*
 * Turns a picture's file name into a finished image by looking it up in a fixed table of painter
 * functions. paintPicture walks the table from the top and hands the caller's width and height to
 * the first entry whose name matches. Painters that take more than a size are wrapped in lambdas,
 * so the table can call them all the same way.
 */
#include "imagegen/pictures.h"

#include <functional>

#include "imagegen/control_art.h"
#include "imagegen/icon_art.h"
#include "imagegen/palette_art.h"
#include "imagegen/wheel_art.h"
#include "imagegen/window_art.h"

namespace {

using art::ButtonState;
using Painter = std::function<QImage(int, int)>;

struct Entry {
    std::string_view file;
    Painter paint;
};

// Fixes the button state in advance, which leaves the plain (width, height) call the table needs.
// The function pointer and the state are captured by value, so the result outlives this call.
Painter states(QImage (*f)(int, int, ButtonState), ButtonState s) {
    return [f, s](int w, int h) { return f(w, h, s); };
}

// home_top.png and home_left.png share one painter that is given no name, so only their sizes,
// 1200 x 1 and 1 x 700, tell it which edge is wanted.
const Entry kPainters[] = {
    {"home.png", art::home},
    {"home_top.png", art::homeEdge},
    {"home_left.png", art::homeEdge},
    {"disconnected.png", art::disconnected},
    {"vorn_hub.png", art::wheel},
    {"message_box.png", art::messageBox},
    {"alert.png", art::alert},
    {"close_normal.png", states(art::closeButton, ButtonState::Normal)},
    {"close_enter.png", states(art::closeButton, ButtonState::Enter)},
    {"close_pressed.png", states(art::closeButton, ButtonState::Pressed)},
    {"min_normal.png", states(art::minimiseButton, ButtonState::Normal)},
    {"min_enter.png", states(art::minimiseButton, ButtonState::Enter)},
    {"min_pressed.png", states(art::minimiseButton, ButtonState::Pressed)},
    {"back_normal.png", states(art::backButton, ButtonState::Normal)},
    {"back_enter.png", states(art::backButton, ButtonState::Enter)},
    {"back_pressed.png", states(art::backButton, ButtonState::Pressed)},
    {"back_2.png", art::panelBack},
    {"light_day.png", art::lightDay},
    {"light_night.png", art::lightNight},
    {"switch_on.png", [](int w, int h) { return art::switchPicture(w, h, true); }},
    {"switch_off.png", [](int w, int h) { return art::switchPicture(w, h, false); }},
    {"palette.png", art::palette},
    {"slot.png", art::slotFrame},
    {"bin.png", art::binIcon},
    {"unfold.png", art::unfoldIcon},
    {"minus_icon.png", art::minusIcon},
    {"add_icon.png", art::addIcon},
    {"trackbar_base_1.png", art::trackEmpty},
    {"trackbar_base_2.png", art::trackFilled},
    {"clutch.png", art::clutchDiagram},
    {"3dir1.png", art::knobTop},
    {"3dir2.png", art::knobMiddle},
    {"3dir3.png", art::knobBottom},
    {"7dir1.png", art::multiSwitchPad},
    {"7dir2.png", art::multiSwitchTurnPush},
    {"t80a.png", art::toggleDiagram},
    {"icon.png", art::appIcon},
};

}  // namespace

QImage paintPicture(std::string_view file, int width, int height) {
    for (const Entry& e : kPainters)
        if (e.file == file) return e.paint(width, height);
    // The comparison is exact, letter case included; a caller can detect the miss with isNull().
    return {};
}
