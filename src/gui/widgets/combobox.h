#pragma once
// Ccombobox: the drawn drop-down list, and Citem, one of its rows (or its head).
//
// The head shows the current text and a fold-out arrow. A click on the head opens the
// pop-up: five visible rows in a viewport, a proportional scroll thumb named "ManualHide"
// beside them, scrolled by dragging the thumb or by the wheel. Opening sets the global
// combobox_id to the drop-down's id. The pop-up closes when it loses the keyboard focus,
// which a click on any other drawn label (a row included) takes from it.
//
// Rows exist only while they are in view: the strip is as tall as all rows together, but
// only the rows that the viewport shows are built, as the pop-up opens or scrolls, and they
// are discarded again when they scroll out or the pop-up closes. A list of any length costs
// the same few widgets.
//
// The widget selects nothing itself. After every Set and Update the owner connects its own
// handlers to the rows (connectRows, connectRowLabels); every row built until the next
// Update gets them. A handler reads the row's position from the label's number() and sets
// the head text (setHeadText).
//
// Keyboard: a head takes the focus by Tab; Enter or Space opens it. In the open list the
// arrow keys, Home, End, Page Up and Page Down move the current row, Enter or Space picks it
// and Escape closes the list and changes nothing; Delete clicks the current row's icon. A
// pick or an open is a click on the very labels the mouse clicks, so the owners' handlers
// run as for the mouse. A head or row reached by the keyboard shows a mark in the accent.
//
// Widgets belong to parent's widget tree. Window thread only.

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class MyLabel;
class QEnterEvent;
class QEvent;
class QFocusEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

// The id of the drop-down that was opened last.
extern std::int32_t combobox_id;

class Ccombobox;
enum class ComboPart { Head, Popup };
// The drop-down whose head (item1.l[0]) or pop-up (base) widget is given; null for any other
// object, and once the drop-down is gone.
Ccombobox* comboboxOf(const QObject* widget, ComboPart* part = nullptr);

// Where everything of a drop-down with a head of W x H lies.
struct ComboGeometry {
    static constexpr int kVisibleRows = 5;
    static constexpr int kGap = 5;  // between rows, and the pop-up's inner margin
    static constexpr int kThumbWidth = 10;
    // Below this a thumb could hardly be grabbed: long lists keep a thumb of this height
    // and scroll over their whole length with it.
    static constexpr int kMinThumb = 8;

    int W;
    int H;

    constexpr int popupHeight() const { return (H + 6) * kVisibleRows; }
    constexpr QPoint viewportPlace() const { return {kGap, kGap}; }
    constexpr int viewportWidth() const { return W - 25; }
    constexpr int viewportHeight() const { return (H + 4) * kVisibleRows; }
    constexpr int pitch() const { return H + kGap; }
    // Rows beyond this many would lie past the tallest widget Qt can make.
    constexpr int maxRows() const { return (16777215 + kGap) / pitch(); }
    constexpr int stripHeight(int n) const { return pitch() * n - kGap; }
    constexpr int rowTop(int i) const { return pitch() * i; }
    constexpr int thumbLeft() const { return kGap + viewportWidth() + kGap; }
    constexpr int proportionalThumb(int n) const {
        return n > kVisibleRows ? viewportHeight() * kVisibleRows / n : 0;
    }
    constexpr bool longList(int n) const {
        return n > kVisibleRows && proportionalThumb(n) < kMinThumb;
    }
    constexpr int thumbHeight(int n) const {
        return longList(n) ? kMinThumb : proportionalThumb(n);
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

    // Sets text and shows it, sized to it: shortened with "…" where it does not fit, then
    // whole in the tooltip (and, for a row, whole as its accessible name).
    void setText(const QString& newText);
    // Sets image and shows it.
    void setImage(const QPixmap& newImage);

    bool highlighted() const { return highlighted_; }
    // The keyboard's current row: drawn as under the pointer, whatever the pointer does.
    void setCurrent(bool current);
    bool current() const { return current_; }

    // Hides the labels and hands them to Qt for deletion once control returns to the event
    // loop (a row may be rebuilt from inside one of its own handlers).
    void discard();

  private:
    void paintLook();
    // Shows text, shortened with "…" where it would reach the icon or the right end.
    void placeText();

    QObject context_;
    bool highlighted_ = false;
    bool current_ = false;
};

class Ccombobox {
  public:
    using RowHandler = std::function<void(MyLabel*, QMouseEvent*)>;
    enum class RowSignal { Pressed, Released };

    QWidget* parent = nullptr;
    QSize size;       // of the head, and of one row
    QPoint location;  // of the head and the pop-up on parent
    QStringList str;
    std::int32_t id = 0;
    // What the list is for, as a screen reader names it (else the head widget's
    // accessibleName, else "List").
    QString accessible_name;
    Citem item1;              // the head
    std::deque<Citem> item;   // the rows in view, in list order; empty while closed
    MyLabel* base = nullptr;  // the pop-up
    MyLabel* box = nullptr;   // the viewport
    MyLabel* list = nullptr;  // the strip of rows
    MyLabel* bar = nullptr;   // the thumb
    bool mouse_down = false;
    QPoint mouse_location_to_controller;

    Ccombobox();
    ~Ccombobox();
    Ccombobox(const Ccombobox&) = delete;
    Ccombobox& operator=(const Ccombobox&) = delete;

    // Builds the drop-down once; the owner sets parent, size, location, str and id first.
    void Set();
    // Takes the head text and the rows from str, drops the row handlers and the row icon,
    // and scrolls back to the top. An empty str shows two spaces in the head, no rows and no
    // thumb. Entries past ComboGeometry::maxRows() are not shown.
    void Update();

    void OnShowBase(MyLabel* sender, QMouseEvent* e);
    void OnHideBase(MyLabel* sender, QFocusEvent* e);
    void OnBarDown(MyLabel* sender, QMouseEvent* e);
    void OnBarMove(MyLabel* sender, QMouseEvent* e);
    void OnBarUp(MyLabel* sender, QMouseEvent* e);
    void OnBarWheel(MyLabel* sender, QWheelEvent* e);

    // The head's text, shown.
    void setHeadText(const QString& text);
    QString headText() const;

    // Connects handler to the release on all three labels of every row built until the
    // next Update; the connections end with the rows or with context.
    void connectRows(QObject* context, const RowHandler& handler);
    // The same for one signal on the chosen labels (0 background, 1 text, 2 icon).
    void connectRowLabels(QObject* context, RowSignal signal, std::initializer_list<int> labels,
                          const RowHandler& handler);
    // The icon of every row until the next Update.
    void setRowImage(const QPixmap& image);

    bool isOpen() const;
    ComboGeometry geometry() const { return {size.width(), size.height()}; }
    // The entries the list shows (str, up to ComboGeometry::maxRows()).
    int rowCount() const;
    // Row i while it is in view, else null.
    Citem* row(int i);
    // Scrolls the least that shows row i whole.
    void scrollToRow(int i);
    // The row the head's text names (the first with that text), or -1.
    int valueRow() const;
    // The keyboard's current row in the open list, or -1.
    int currentRow() const { return current_; }
    // What Enter or Space does on the head: a click on it, and the value's row current.
    void open();
    // What Enter does on row i of the open list: a click on that row.
    void pick(int i);

    // The thumb's offset below the viewport's top; setting it clamps it to the travel and
    // moves the strip with it.
    int thumbOffset() const;
    void setThumbOffset(int offset);
    // The strip's scroll: how far its top lies above the viewport's.
    int stripOffset() const;

    class Watcher;

  private:
    struct RowHook {
        QPointer<QObject> context;
        RowSignal signal;
        std::array<bool, 3> labels;
        RowHandler handler;
    };

    friend class Watcher;
    void showRowsInView();
    void discardRows();
    void buildRow(Citem& row, int i);
    void scrollStripTo(int stripTop);
    void placeStrip(int stripTop);
    int maxStripOffset() const;
    void setCurrentRow(int i);
    void placeMarks();
    bool handleListKey(int key);
    bool handleHeadKey(int key);
    void focusHead(bool marked);
    void pickCurrent();
    void clickIcon();

    QObject context_;
    std::unique_ptr<Watcher> watcher_;
    std::vector<RowHook> hooks_;
    QPixmap rowImage_;
    QPointer<QWidget> head_;      // item1.l[0], which may go before the pop-up does
    QPointer<QWidget> headMark_;  // children of the head and of the strip, gone with them
    QPointer<QWidget> rowMark_;
    int current_ = -1;
    bool byKey_ = false;         // the open list is driven by the keyboard
    bool headMarked_ = false;    // the head's focus came from the keyboard
    mutable int valueRow_ = -2;  // -2: not looked up since the head text or str changed
};
