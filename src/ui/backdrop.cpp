/*
 * Crops a label's picture after bringing it to the label's size, so area stays in label
 * coordinates; equal sizes skip the scaling.
 */
#include "ui/backdrop.h"

#include "ui/my_label.h"

QPixmap backdropOf(const MyLabel* surface, const QRect& area) {
    if (!surface || surface->picture().isNull() || surface->width() <= 0 || surface->height() <= 0)
        return {};
    const QPixmap& picture = surface->picture();
    if (picture.size() == surface->size()) return picture.copy(area);
    return picture.scaled(surface->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(area);
}
