#pragma once
// The three painters every drawn button, panel, marker, disc and ring comes from. Each call
// returns a new 32-bit ARGB image (premultiplied, the raster engine's fast format),
// transparent before drawing, drawn with antialiasing.
//
// Coordinates name pixel centres: a one-pixel line at x = 0 covers exactly column 0. Arc
// angles run clockwise on screen from the positive x axis (0 right, 90 bottom).
//
// Sizes and coordinates are the label's (device-independent) pixels. Each figure is painted
// at a device pixel ratio, by default the screens' (paintRatio): the image is that many
// times larger with that device pixel ratio, so on a 200 % screen its edges are drawn at
// the screen's own pixels, not doubled. At ratio 1 it is exactly the figure described.

#include <QColor>
#include <QImage>
#include <QPixmap>

// The highest device pixel ratio of the screens (1 without a GUI application).
qreal paintRatio();

// Width x Height rounded rectangle: fill is a vertical gradient from color2 (y = 0) to
// color3 (y = Height - 2), outlined in color1 with a pen `penwidth` wide (no outline when
// 0). The figure ends at Width - 2 and Height - 2, so the last column and row stay empty.
QImage PaintLabelA(int radius, int penwidth, int Width, int Height, const QColor& color1,
                   const QColor& color2, const QColor& color3, qreal ratio = paintRatio());

// PaintLabelA as a pixmap shared by every label that shows the same figure: drop-down rows,
// pop-ups and the sub-panels' frames repeat a few figures many times over. A figure is
// kept only while a label holds it. Window thread only.
QPixmap SharedLabelA(int radius, int penwidth, int Width, int Height, const QColor& color1,
                     const QColor& color2, const QColor& color3, qreal ratio = paintRatio());

// dia x dia disc filled with color2 and outlined in color1 (pen `penwidth`; none when 0).
// With a pen the figure sits penwidth / 2 from the top-left and is not centred.
// The shapes' coverage is rasterised once per size and pen width (per thread) and tinted
// on each call, so the two discs repainted per palette-drag event stay cheap.
QImage PaintCircle(int dia, int penwidth, const QColor& color1, const QColor& color2,
                   qreal ratio = paintRatio());

// dia x dia disc filled with color3, a ring penwidth1 wide in color1 and, only when that
// ring is drawn, a second ring penwidth2 wide in color2 over its outer edge.
QImage PaintDonut(int dia, int penwidth1, int penwidth2, const QColor& color1, const QColor& color2,
                  const QColor& color3, qreal ratio = paintRatio());
