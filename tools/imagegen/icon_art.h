/*
 * Declares painters that take a size in unscaled pixels and return a new image, which is larger by
 * the drawing scale set in the paint kit.
 */
#pragma once
// Small icons: window buttons, switches, slots, drop-down and slider parts, app icon.

#include <QImage>

namespace art {

// Normal draws the glyph alone on a transparent ground; Enter and Pressed put a coloured ground
// behind it.
enum class ButtonState { Normal, Enter, Pressed };

QImage closeButton(int width, int height, ButtonState state);
QImage minimiseButton(int width, int height, ButtonState state);
QImage backButton(int width, int height, ButtonState state);
QImage panelBack(int width, int height);
QImage lightDay(int width, int height);
QImage lightNight(int width, int height);
QImage switchPicture(int width, int height, bool on);
QImage slotFrame(int width, int height);
QImage binIcon(int width, int height);
QImage unfoldIcon(int width, int height);
QImage minusIcon(int width, int height);
QImage addIcon(int width, int height);
QImage trackEmpty(int width, int height);
QImage trackFilled(int width, int height);
QImage appIcon(int width, int height);

}  // namespace art
