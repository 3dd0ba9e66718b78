#pragma once
// Ccombobox: the drawn drop-down list, and Citem, one of its rows (or its head).
//
// The head shows the current text and a fold-out arrow. A click on the head opens the
// pop-up: five visible rows in a viewport, a proportional scroll thumb named "ManualHide"
// beside them, scrolled by dragging the thumb or by the wheel. Opening sets the global
// combobox_id to the drop-down's id. The pop-up closes when it loses the keyboard focus,
// which a click on any other drawn label (a row included) takes from it.
//
// The widget selects nothing itself. After every Set and Update the owner connects its
// own handler to the mouseReleased of each row's three labels (connectRows does that), reads
// the row's position from the label's number() and sets the head text (setHeadText).
//
// Widgets belong to parent's widget tree; rows are discarded, with every connection on
// them, by each Update. Window thread only.

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>

class MyLabel;
class QEnterEvent;
class QEvent;
class QFocusEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

// The id of the drop-down that was opened last.
extern std::int32_t combobox_id;

// Where everything of a drop-down with a head of W x H lies.
struct ComboGeometry {
    static constexpr int kVisibleRows = 5;
    static constexpr int kGap = 5;  // between rows, and the pop-up's inner margin
    static constexpr int kThumbWidth = 10;

    int W;
    int H;

    constexpr int popupHeight() const { return (H + 6) * kVisibleRows; }
    constexpr QPoint viewportPlace() const { return {kGap, kGap}; }
    constexpr int viewportWidth() const { return W - 25; }
    constexpr int viewportHeight() const { return (H + 4) * kVisibleRows; }
    constexpr int stripHeight(int n) const { return (H + kGap) * n - kGap; }
    constexpr int rowTop(int i) const { return (H + kGap) * i; }
    constexpr int thumbLeft() const { return kGap + viewportWidth() + kGap; }
    constexpr int thumbHeight(int n) const {
        return n > kVisibleRows ? viewportHeight() * kVisibleRows / n : 0;
    }
};

class Citem {
  public:
    static inline const QColor kDefaultTextColor{122, 122, 122};

    QWidget* parent = nullptr;
    QSize size;
    QPoint location;
    QString text;
    QPixmap image;  // the icon at the right end; null shows none
    QColor text_color = kDefaultTextColor;
    std::array<MyLabel*, 3> l{};  // background; its children text and icon
    bool is_main = false;
    std::int32_t index = 0;

    Citem() = default;
    Citem(const Citem&) = delete;
    Citem& operator=(const Citem&) = delete;

    // Builds the row from the fields above, names its labels with index and wires the
    // highlight. Once per row.
    void Set();

    void OnEnter(MyLabel* sender, QEnterEvent* e);
    void OnLeave(MyLabel* sender, QEvent* e);

    // Sets text and shows it, sized to it.
    void setText(const QString& newText);
    // Sets image and shows it.
    void setImage(const QPixmap& newImage);

    bool highlighted() const { return highlighted_; }

    // Hides the labels and hands them to Qt for deletion once control returns to the event
    // loop (a row may be rebuilt from inside one of its own handlers).
    void discard();

  private:
    void paintBackground();

    QObject context_;
    bool highlighted_ = false;
};

class Ccombobox {
  public:
    QWidget* parent = nullptr;
    QSize size;       // of the head, and of one row
    QPoint location;  // of the head and the pop-up on parent
    QStringList str;
    std::int32_t id = 0;
    Citem item1;              // the head
    std::deque<Citem> item;   // the rows, rebuilt from str
    MyLabel* base = nullptr;  // the pop-up
    MyLabel* box = nullptr;   // the viewport
    MyLabel* list = nullptr;  // the strip of rows
    MyLabel* bar = nullptr;   // the thumb
    bool mouse_down = false;
    QPoint mouse_location_to_controller;

    Ccombobox() = default;
    Ccombobox(const Ccombobox&) = delete;
    Ccombobox& operator=(const Ccombobox&) = delete;

    // Builds the drop-down once; the owner sets parent, size, location, str and id first.
    void Set();
    // Rebuilds the head text and the rows from str and scrolls back to the top. An empty
    // str shows two spaces in the head, no rows and no thumb.
    void Update();

    void OnShowBase(MyLabel* sender, QMouseEvent* e);
    void OnHideBase(MyLabel* sender, QFocusEvent* e);
    void OnBarDown(MyLabel* sender, QMouseEvent* e);
    void OnBarMove(MyLabel* sender, QMouseEvent* e);
    void OnBarUp(MyLabel* sender, QMouseEvent* e);
    void OnBarWheel(MyLabel* sender, QWheelEvent* e);

    // The head's text, shown.
    void setHeadText(const QString& text);

    // Connects handler to the release on every label of the current rows; the connections
    // end with the rows (next Update) or with context.
    void connectRows(QObject* context, const std::function<void(MyLabel*, QMouseEvent*)>& handler);

    bool isOpen() const;
    ComboGeometry geometry() const { return {size.width(), size.height()}; }

    // The thumb's offset below the viewport's top; setting it clamps it to the travel and
    // moves the strip with it.
    int thumbOffset() const;
    void setThumbOffset(int offset);

  private:
    QObject context_;
};
