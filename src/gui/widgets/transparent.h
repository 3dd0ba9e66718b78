#pragma once
// Gives a frameless window the outline of its pictures: wherever nothing opaque is drawn,
// the desktop shows through.

#include <QColor>

class QWidget;

// The window's background colour, and the colour that stands for "see-through".
constexpr QRgb kTransparencyKey = 0xff615960;  // (97, 89, 96)

// Makes `form` a translucent top-level window whose own background is not painted: labels
// with a transparent background over it show the desktop. Its palette's window colour is
// set to kTransparencyKey, so a platform without translucency shows that colour instead.
// Pixels drawn exactly in kTransparencyKey are not keyed out; pictures are drawn with real
// alpha instead. Where no direct child of `form` lies, pointer input passes to the desktop:
// the window's shape follows its shown children from then on. On an X display without a
// compositing manager the window is opaque instead, its shape also cutting its rounded
// corners (of cornerRadius pixels, as its pictures draw them).
void Transparent(QWidget* form, int cornerRadius);

// Whether the window system blends see-through windows with what lies behind them (always,
// except on an X display without a compositing manager). Asked of the display once.
bool windowSystemComposites();

// Hands a drag of `window` to the window system (X11 and Wayland alike) and returns true;
// false where it refuses (no window manager, offscreen), and the caller moves the window by
// the pointer. A window manager, XWayland's too, ignores a frameless window moving itself.
bool startSystemMove(QWidget* window);
