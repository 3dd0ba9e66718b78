#pragma once
// Opaque pages on a drawn surface. A page label "without a picture" shows the surface's
// own picture where it lies, never the panels stacked beneath it, so bringing a panel to
// the front or sending it to the back shows or hides it.

#include <QPixmap>
#include <QRect>

class MyLabel;

// The part of surface's picture, as drawn (stretched to the surface), under area (in the
// surface's coordinates). A null pixmap when the surface has no picture.
QPixmap backdropOf(const MyLabel* surface, const QRect& area);
