#pragma once
// The product picture: the steering wheel with the hub behind it. Every control is drawn
// under the settings page's marker for it.

#include <QImage>
#include <QRectF>

namespace art {

enum class Control { Button, Toggle, Paddle, Knob, MultiSwitch };

// The settings page's markers over this picture: control index, kind, place and size in
// the picture's coordinates. Each control is drawn centred in its marker's box.
struct WheelMarker {
    int index;
    Control kind;
    QRectF box;
};

inline constexpr WheelMarker kWheelMarkers[] = {
    {14, Control::Button, {142, 42, 36, 36}},
    {15, Control::Button, {187, 266, 36, 36}},
    {16, Control::Button, {245, 337, 36, 36}},
    {17, Control::Button, {480, 336, 36, 36}},
    {18, Control::Button, {537, 266, 36, 36}},
    {19, Control::Button, {581, 42, 36, 36}},
    {20, Control::Toggle, {220, 49, 24, 24}},
    {21, Control::Toggle, {521, 49, 24, 24}},
    {22, Control::Paddle, {6, 15, 92, 329}},
    {23, Control::Paddle, {666, 19, 92, 329}},
    {24, Control::Knob, {98, 263, 60, 75}},
    {25, Control::Knob, {605, 264, 60, 75}},
    {26, Control::MultiSwitch, {164, 328, 60, 60}},
    {27, Control::MultiSwitch, {541, 328, 60, 60}},
};

QImage wheel(int width, int height);

}  // namespace art
