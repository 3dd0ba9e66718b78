#include "gui/widgets/frameless_window.h"

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "gui/widgets/my_label.h"
#include "gui/widgets/transparent.h"

QPoint openingPosition(const QRect& available, QSize size, int titleBar) {
    int x = available.left() + (available.width() - size.width()) / 2;
    int y = available.top() + (available.height() - size.height()) / 2;
    if (size.width() > available.width()) x = available.left() + available.width() - size.width();
    if (size.height() > available.height() || y < available.top()) y = available.top();
    // A free area lower than the title bar: its top row at least.
    y = std::min(y, available.top() + std::max(0, available.height() - titleBar));
    return {x, y};
}

void showButtonLook(MyLabel* button, const ButtonPictures& pictures, ButtonLook look) {
    if (button == nullptr) return;
    const char* picture = look == ButtonLook::Enter     ? pictures.enter
                          : look == ButtonLook::Pressed ? pictures.pressed
                                                        : pictures.normal;
    button->setPicture(loadPicture(picture));
}

void FramelessDrag::dragPress(QWidget* sender, QMouseEvent* e) {
    QWidget* window = sender->window();
    if (startSystemMove(window)) return;
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
    grabInWindow_ = sender->mapTo(window, mouse_location_to_controller);
}

void FramelessDrag::dragMove(QWidget* sender, QMouseEvent* e) {
    if (!mouse_down) return;
    sender->window()->move(e->globalPosition().toPoint() - grabInWindow_ - lag_);
}
