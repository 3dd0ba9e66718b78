#include "ui/transparent.h"

#include <QPalette>
#include <QWidget>

void Transparent(QWidget* form)
{
    if (!form)
        return;
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kTransparencyKey));
    form->setPalette(palette);
    form->setAutoFillBackground(false);
    form->setAttribute(Qt::WA_TranslucentBackground);
    form->setAttribute(Qt::WA_NoSystemBackground);
}
