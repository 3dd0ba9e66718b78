#include "gui/widgets/backdrop.h"

#include <QPainter>

BackdropLabel::BackdropLabel(const MyLabel* surface, QWidget* parent)
    : MyLabel(parent), surface_(surface) {
    // It paints every pixel it covers (the surface's own, see-through ones included), so
    // what lies beneath it need not be painted at all.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackdropLabel::paintEvent(QPaintEvent* e) {
    if (surface_ && !surface_->picture().isNull() && surface_->width() > 0 &&
        surface_->height() > 0) {
        const QPixmap& picture = surface_->picture();
        // The surface stretches its picture to its size; take the same part of it.
        const QRectF area(
            mapTo(surface_->window(), QPoint()) - surface_->mapTo(surface_->window(), QPoint()),
            QSizeF(size()));
        const qreal sx = picture.width() / qreal(surface_->width());
        const qreal sy = picture.height() / qreal(surface_->height());
        const QRectF source(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy);
        QPainter painter(this);
        // On a screen of another ratio than the picture's (a twice-size picture at 150 %).
        if (picture.devicePixelRatio() != painter.device()->devicePixelRatioF())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(rect()), picture, source);
    }
    MyLabel::paintEvent(e);
}
