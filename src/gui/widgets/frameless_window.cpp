/*
 * Does for frameless windows what a frame would do, and looks after the keyboard focus around
 * dialogs. FocusReturn and ensureFocus() share one test of what can take the focus, and the second
 * is the first's fallback. A drag goes from dragPress() to dragMove(), which acts only if the
 * window system declined the move.
 */
#include "gui/widgets/frameless_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "gui/widgets/my_label.h"
#include "gui/widgets/transparent.h"

QPoint openingPosition(const QRect& available, QSize size, int titleBar) {
    int x = available.left() + (available.width() - size.width()) / 2;
    int y = available.top() + (available.height() - size.height()) / 2;
    // In an area from 0 to 1000, a window 1200 wide gets x = -200, so its right end meets 1000.
    if (size.width() > available.width()) x = available.left() + available.width() - size.width();
    if (size.height() > available.height() || y < available.top()) y = available.top();
    // A free area lower than the title bar: its top row at least.
    y = std::min(y, available.top() + std::max(0, available.height() - titleBar));
    return {x, y};
}

namespace {
// Click-only widgets do not count. Null gives false, so callers need not test first.
bool isShownControl(const QWidget* w, const QWidget* window) {
    return w != nullptr && w->window() == window && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) != 0;
}
}  // namespace

// Reads the focus at construction, so it must be made before the dialog takes it.
FocusReturn::FocusReturn() : control_(QApplication::focusWidget()) {
    if (control_ == nullptr) return;
    // Kept apart from the control, which may be destroyed while its window lives on.
    window_ = control_->window();
    const auto* label = qobject_cast<const MyLabel*>(control_.data());
    // Only a MyLabel can tell how it got the focus; other widgets count as reached by keyboard.
    keyboard_ = label == nullptr || label->focusFromKeyboard();
}

FocusReturn::~FocusReturn() {
    if (window_ == nullptr) return;
    // Without a window manager nothing gives the keys back to the window below a dialog.
    if (window_->isVisible() && !window_->isActiveWindow()) window_->activateWindow();
    if (isShownControl(control_, window_)) {
        // Tab's reason keeps the mark of a control that had it; a click's focus has none.
        control_->setFocus(keyboard_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
    } else {
        ensureFocus(window_);
    }
}

bool ensureFocus(QWidget* window, Qt::FocusReason reason, QWidget* preferred) {
    if (window == nullptr) return false;
    // This is the window's own remembered focus, which it has even while inactive.
    if (isShownControl(window->focusWidget(), window)) return true;
    if (isShownControl(preferred, window)) {
        preferred->setFocus(reason);
        return true;
    }
    // The focus chain is a ring, so the walk ends on coming back to the window.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (isShownControl(w, window)) {
            w->setFocus(reason);
            return true;
        }
    }
    return false;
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
    // When the system takes the move, mouse_down is not set and dragMove() stays idle.
    if (startSystemMove(window)) return;
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
    // A press at (5, 8) in a label at (100, 0) gives the grab (105, 8). With the pointer at (605,
    // 308) and no lag, dragMove() then puts the window at (500, 300).
    grabInWindow_ = sender->mapTo(window, mouse_location_to_controller);
}

void FramelessDrag::dragMove(QWidget* sender, QMouseEvent* e) {
    if (!mouse_down) return;
    sender->window()->move(e->globalPosition().toPoint() - grabInWindow_ - lag_);
}
