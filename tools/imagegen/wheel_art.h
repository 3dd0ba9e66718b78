#pragma once
// The product picture: the steering wheel with the hub behind it. Every control is drawn
// under the settings page's marker for it.

#include <QImage>
#include <QRectF>
#include <array>
#include <cstddef>

#include "gui/pages/wheel_markers.h"

namespace art {

enum class Control { Button, Toggle, Paddle, Knob, MultiSwitch };

// The settings page's markers over this picture: control index, kind, place and size in
// the picture's coordinates. Each control is drawn centred in its marker's box.
struct WheelMarker {
    int index;
    Control kind;
    QRectF box;
};

constexpr Control kindOf(int index) {
    if (index <= 19) return Control::Button;
    if (index <= 21) return Control::Toggle;
    if (index <= 23) return Control::Paddle;
    if (index <= 25) return Control::Knob;
    return Control::MultiSwitch;
}

// The controls among the settings page's markers (its selection rings are not controls).
inline constexpr std::array<WheelMarker, 14> kWheelMarkers = [] {
    std::array<WheelMarker, 14> out{};
    std::size_t n = 0;
    for (const wheel::MarkerPlace& m : wheel::kMarkers)
        if (m.look != wheel::MarkerLook::SelectionRing)
            out[n++] = {m.label, kindOf(m.label), QRectF(m.x, m.y, m.width, m.height)};
    return out;
}();

QImage wheel(int width, int height);

}  // namespace art
