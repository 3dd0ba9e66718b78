#pragma once
// What the frameless windows (the main window's home page, the name dialog, the firmware
// dialog) share: dragging the window by a label, and the pictures of their window buttons.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class MyLabel;
class QMouseEvent;
class QWidget;

// Where a frameless window of `size` opens in a screen's free area `available` (logical
// pixels, so at every scale): centred, and moved so that its top `titleBar` rows, the only
// place to drag it by, lie in the area. Taller than the area: it hangs from the area's top.
// Wider: its right end, with the window buttons, stays in the area.
QPoint openingPosition(const QRect& available, QSize size, int titleBar);

// Held while a dialog is open: when it has closed, the control that had the keyboard focus
// as it opened has it again, with its focus mark as before. A control gone or hidden
// meanwhile hands it to the next control of its window.
class FocusReturn {
  public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

  private:
    QPointer<QWidget> control_;
    QPointer<QWidget> window_;
    bool keyboard_ = false;
};

// Gives the focus to preferred, if it is a shown control, else to the first control of window
// (Tab's order), unless a shown control of it has it already. False when it has no shown
// control. Tab's reason shows the control's focus mark.
bool ensureFocus(QWidget* window, Qt::FocusReason reason = Qt::TabFocusReason,
                 QWidget* preferred = nullptr);

// A window button drawn by three pictures.
struct ButtonPictures {
    const char* normal;
    const char* enter;  // the pointer over it
    const char* pressed;
};
inline constexpr ButtonPictures kClosePictures{"close_normal.png", "close_enter.png",
                                               "close_pressed.png"};
inline constexpr ButtonPictures kMinimisePictures{"min_normal.png", "min_enter.png",
                                                  "min_pressed.png"};

enum class ButtonLook { Normal, Enter, Pressed };
void showButtonLook(MyLabel* button, const ButtonPictures& pictures, ButtonLook look);

// The drag state of a frameless window's owner and the drag itself. A press hands the move
// to the window system (startSystemMove); where it refuses, it records the grab,
// and while the button is held each move puts the window at the pointer less the grab,
// less `lag`.
class FramelessDrag {
  public:
    bool mouse_down = false;
    QPoint mouse_location_to_controller;  // the press position within the pressed label

  protected:
    explicit FramelessDrag(QPoint lag = {}) : lag_(lag) {}

    void dragPress(QWidget* sender, QMouseEvent* e);
    void dragMove(QWidget* sender, QMouseEvent* e);
    void dragRelease() { mouse_down = false; }

  private:
    QPoint lag_;
    QPoint grabInWindow_;  // the grab in the window's coordinates, whichever label was pressed
};
