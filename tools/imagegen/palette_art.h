#pragma once
// The LED panel's hue/saturation disc, drawn from the colour math itself.

#include <QImage>

namespace art {

// Offset from a palette pixel to the cursor position whose centre pixel it is: the cursor
// is 23 pixels square, so its centre pixel lies 11 pixels right of and below its top-left.
inline constexpr int kCursorCentreOffset = 11;

// Pixel (px, py) shows exactly the colour that a cursor at (px - 11, py - 11) selects: the
// truncated Location2HSV hue and saturation at full value through HSVtoRGB.
QImage palette(int width, int height);

}  // namespace art
