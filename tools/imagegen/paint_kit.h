#pragma once
// Shared colours and drawing helpers for the generated pictures.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace art {

inline const QColor kPanel{28, 28, 28};
inline const QColor kPanelLight{38, 38, 38};
inline const QColor kAccent{255, 184, 0};
inline const QColor kAccentPressed{249, 164, 0};
inline const QColor kWhite{255, 255, 255};
inline const QColor kTrack{53, 53, 53};

// The scale pictures are drawn at (1 or 2). A canvas is that many times its size with that
// device pixel ratio, so its painter draws the same figure in the same coordinates with
// that many times the detail: the twice-size pictures come from the same drawing code.
void setDrawingScale(int scale);
int drawingScale();

// A transparent ARGB canvas of width x height at the drawing scale.
QImage canvas(int width, int height);

// A painter with antialiasing on for every primitive, text and smooth image scaling.
void prepare(QPainter& p);

QColor withAlpha(QColor c, int alpha);

// The interface font at a pixel size (the layouts assume 96 DPI).
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// A closed arrowhead with its tip at `tip`, pointing along `angleDeg` (0 = right, 90 = down).
QPainterPath arrowHead(QPointF tip, double angleDeg, double length, double width);

// A raised circular bezel: dark recess, lit top edge, shaded bottom edge.
void bezel(QPainter& p, QPointF centre, double radius);

// A round cap with a soft top-left light.
void cap(QPainter& p, QPointF centre, double radius, QColor base);

// Breaks the banding of wide, faint gradients with a fixed one-level noise on opaque pixels.
void dither(QImage& image);

// A fine carbon-fibre weave clipped to `area`, over whatever is already there.
void carbonWeave(QPainter& p, const QPainterPath& area, double cell, int alpha);

// The brand mark: a slanted double chevron, accent coloured, fitted into `box`.
void brandMark(QPainter& p, const QRectF& box);

// The emblem of the application icon at any size: steering wheel on a dark tile.
void appEmblem(QPainter& p, int size);

}  // namespace art
