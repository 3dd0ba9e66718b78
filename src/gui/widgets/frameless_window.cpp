#include "gui/widgets/frameless_window.h"

#include <QMouseEvent>
#include <QWidget>

#include "gui/widgets/my_label.h"
#include "gui/widgets/transparent.h"

void showButtonLook(MyLabel* button, const ButtonPictures& pictures, ButtonLook look) {
    if (button == nullptr) return;
    const char* picture = look == ButtonLook::Enter     ? pictures.enter
                          : look == ButtonLook::Pressed ? pictures.pressed
                                                        : pictures.normal;
    button->setPicture(loadPicture(picture));
}

void FramelessDrag::dragPress(QWidget* sender, QMouseEvent* e) {
    QWidget* window = sender->window();
    if (startCompositorMove(window)) return;
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
    grabInWindow_ = sender->mapTo(window, mouse_location_to_controller);
}

void FramelessDrag::dragMove(QWidget* sender, QMouseEvent* e) {
    if (!mouse_down) return;
    sender->window()->move(e->globalPosition().toPoint() - grabInWindow_ - lag_);
}
