/*
 * Prepares a window for a see-through background that nothing fills beforehand, and hands window
 * drags to the system on Wayland. On other platforms, or before the window has a handle, the move
 * returns false.
 */
#include "ui/transparent.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>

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

bool startCompositorMove(QWidget* window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    return window != nullptr && window->windowHandle() != nullptr &&
           window->windowHandle()->startSystemMove();
}
