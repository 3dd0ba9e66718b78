#pragma once
// MyLabel: the drawn label every panel is built from. It shows, back to front, its
// background colour (transparent by default), its picture stretched to its size, and its
// text at (0, 0) in its font and text colour (white by default). Text alignment is not used.
//
// A click (press and release inside the label) gives it the keyboard focus, unless its
// name is "ManualHide": an open drop-down closes when it loses the focus, so clicking any
// other label closes it while its own scroll thumb does not.
//
// Owners wire the pointer events through the signals below; each carries the label that
// raised it, so a handler shared by many labels reads the label's number with number().
// Widgets that stand for a numbered item carry that number as their objectName.
//
// A label made a control (setControl) is reached by Tab and shows the accent focus mark
// while it has the keyboard focus. Enter and Space click it, the menu key right-clicks it:
// the label under its centre gets the same press and release the pointer would give, so
// the owner's handlers run as for the mouse. Arrow keys raise keyStepped.

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>
#include <string>

class QEnterEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

// The picture imagesPath(name); a null pixmap (which draws nothing) when it is missing.
// Read from picturePath(name): on a screen above 100 % the twice-size drawing, with device
// pixel ratio 2.
QPixmap loadPicture(const std::string& name);

// The file loadPicture reads for name: its twice-size drawing (NAME@2x.png) when a screen's
// device pixel ratio is above 1 and that file is there, else imagesPath(name). At ratio 1
// the twice-size files are not even looked for.
QString picturePath(const std::string& name);

// The picture of the PNG file at path: mapped from its decoded copy when that is current
// (picture_map.h), else decoded (a null image when it cannot be). A twice-size file's
// picture has device pixel ratio 2.
QImage readPicture(const QString& path);

// A picture as the window draws it, its pixels not read until then (a mapped picture stays
// out of memory until it shows).
QPixmap pictureToPixmap(QImage&& picture);

// The PNG file at path, decoded as PNG straight away (a null image when it cannot be): left
// to guess, Qt's reader first loads every image-format plugin to ask each about the file.
QImage decodePicture(const QString& path);

// The keyboard focus mark on area: a ring of two colours, so that it shows on every ground.
void paintFocusRing(QPainter& painter, const QRectF& area);

class MyLabel : public QLabel {
    Q_OBJECT

  public:
    // The name that keeps a click from taking the focus.
    static constexpr const char* kManualHide = "ManualHide";

    explicit MyLabel(QWidget* parent = nullptr);

    // Stretched to the label's size; a null picture shows nothing. On a screen whose device
    // pixel ratio is not the picture's it is first scaled smoothly to the label's size in
    // the screen's pixels, once.
    void setPicture(const QPixmap& picture);
    void setPicture(const QImage& picture);
    // A picture made the first time it is needed: when the label is first painted or its
    // picture() is asked for. Pages hidden behind others and closed pop-ups then cost
    // nothing until they show.
    void setDeferredPicture(std::function<QPixmap()> source);
    // loadPicture(name), read when first needed as above.
    void setPictureFile(const std::string& name);
    // For a picture as large as the window: mapped from its decoded copy for each paint and
    // let go after, since the window's backing store keeps what was painted, and a later
    // paint reads only the rows it covers. Held as setPictureFile holds it where there is
    // no current decoded copy, or the copy's size is not the label's in screen pixels.
    void setPaintedPictureFile(const std::string& name);
    // Held (null while it is read only for painting, as above).
    const QPixmap& picture() const;
    bool hasPicture() const;

    void setBackColor(const QColor& color);
    QColor backColor() const { return backColor_; }

    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }

    // Size of the text as drawn (no padding), and a resize to it.
    QSize textSize() const;
    void fitToText();

    // The decimal number the label's name carries (-1 when it is not a number).
    int number() const;
    void setNumber(int number);

    struct AccessValue {
        int value = 0;
        int min = 0;
        int max = 0;
    };
    // A control of this role, named by name() (by the texts it shows when name is empty).
    void setControl(QAccessible::Role role, std::function<QString()> name = {});
    // A status line (not a control), read out from name().
    void setStatus(std::function<QString()> name);
    // A check box's state, a slider's value and range.
    void setCheckedSource(std::function<bool()> checked);
    void setValueSource(std::function<AccessValue()> value);
    // While this says no the control is greyed: no Tab stop, no activation.
    void setAvailableSource(std::function<bool()> available);

    // NoRole for labels that are neither control nor status.
    QAccessible::Role accessRole() const { return access_.role; }
    bool isControl() const { return access_.control; }
    bool available() const;
    QString accessName() const;
    bool hasCheckedState() const { return static_cast<bool>(access_.checked); }
    bool checked() const;
    bool hasValue() const { return static_cast<bool>(access_.value); }
    AccessValue accessValue() const;
    // Tells screen readers that name, state or value may have changed.
    void announceChange();

    // Press and release of button at the centre, on the label found there.
    void click(Qt::MouseButton button = Qt::LeftButton);
    // Press at from, one move to, release there (this label's coordinates), as a drag.
    void drag(QPoint from, QPoint to);
    // True while click() or drag() delivers its events (keys and screen readers use them).
    static bool keyboardActivation();
    // The focus came by Tab, Backtab or a key: the focus mark shows.
    bool keyboardFocus() const { return keyboardFocus_ && hasFocus(); }
    // The last focus came that way, whether or not the label still has it.
    bool focusFromKeyboard() const { return keyboardFocus_; }
    // Takes the focus as a key gives it, with the mark, also when it has the focus already
    // (from a click: then no focus event comes).
    void takeKeyboardFocus();

  signals:
    void mousePressed(MyLabel* sender, QMouseEvent* e);
    // Emitted after a click has taken the focus, so an owner's handler sees it moved.
    void mouseReleased(MyLabel* sender, QMouseEvent* e);
    // Only while a button is held unless mouse tracking is switched on.
    void mouseMoved(MyLabel* sender, QMouseEvent* e);
    void mouseEntered(MyLabel* sender, QEnterEvent* e);
    void mouseLeft(MyLabel* sender, QEvent* e);
    // Raised by the nearest label, this one or an ancestor, that has it connected: a
    // pop-up gets the wheel over its rows.
    void wheelTurned(MyLabel* sender, QWheelEvent* e);
    void focusLost(MyLabel* sender, QFocusEvent* e);
    // An arrow key on a control: step is (-1, 0), (1, 0), (0, -1) or (0, 1), ten times that
    // with Shift. Unconnected, the key goes on to the parent.
    void keyStepped(MyLabel* sender, QPoint step);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

  private:
    struct Access {
        QAccessible::Role role = QAccessible::NoRole;
        bool control = false;
        std::function<QString()> name;
        std::function<bool()> checked;
        std::function<AccessValue()> value;
        std::function<bool()> available;
    };
    void paintFocusMark(QPainter& painter);
    void paintPicture(QPainter& painter, const QPixmap& shown);
    // The picture of setPaintedPictureFile; false (and the picture held from now on) when
    // it cannot be painted so.
    bool paintMappedPicture(QPainter& painter);

    // The shown picture scaled to the screen's pixels, and the picture and size it was made for.
    struct Fitted {
        QPixmap pixmap;
        qint64 source = 0;
        QSize size;
    };

    Access access_;
    bool keyboardFocus_ = false;
    mutable QPixmap picture_;
    mutable std::function<QPixmap()> pictureSource_;
    std::string paintedFile_;  // setPaintedPictureFile's
    Fitted fitted_;
    QColor backColor_{Qt::transparent};
    QColor textColor_{Qt::white};
};
