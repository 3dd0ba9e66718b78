// Mouse input goes through the window, as real input does: grabs, enter and leave.
#define QTEST_QPA_MOUSE_HANDLING

#include <QAccessible>
#include <QApplication>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

// Drives a Ccombobox in a real window by mouse, wheel, keys and accessibility calls and compares
// the result in exact pixels. init makes the window, a label to click elsewhere and an empty box;
// the tests call build, which fills the fields and calls Set, and use open where they need the
// list opened by the mouse. The numbers share one layout: rows are 32 high and start 37 apart, the
// viewport is 180 high, and the strip of rows slides behind it as the thumb moves.
QStringList entries(int n) {
    QStringList list;
    // The texts count from 1 and the rows from 0, so row 3 reads "Function 4".
    for (int i = 0; i < n; ++i) list << QStringLiteral("Function %1").arg(i + 1);
    return list;
}

// The event is sent straight to the target and handled before the call returns. Qt passes a wheel
// event that a child ignores on to its parent, which is how a turn over a row can reach the
// pop-up. A negative delta scrolls down.
void turnWheel(QWidget* target, int delta) {
    const QPointF at(5, 5);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

}  // namespace

class WidgetsComboboxTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildsTheLayout_data();
    void buildsTheLayout();
    void wheelScrollsByWholeSteps_data();
    void wheelScrollsByWholeSteps();
    void fiveEntriesOrFewerHaveNoThumb();
    void emptyListShowsTwoSpacesAndNoRows();
    void thumbDragStopsAtTheEnds();
    void openingSetsComboboxIdAndTakesTheFocus();
    void clickOnThumbKeepsItOpen();
    void clickOnRowClosesItBeforeTheOwnersHandler();
    void clickOnAnotherHeadSwitchesThePopup();
    void rowHighlightFollowsThePointer();
    void rebuildStartsAtTheTop();
    void longListScrollsAndPicksAsAShortOne_data();
    void longListScrollsAndPicksAsAShortOne();
    void keyboardPathsClickWhatTheMouseClicks_data();
    void keyboardPathsClickWhatTheMouseClicks();
    void focusMarkShowsOnlyForKeyboardFocus();
    void listKeysComeBeforeTheWindowsShortcuts();
    void accessibleTreeNamesHeadListAndRows();

  private:
    void build(Ccombobox& combo, int n, QPoint location = {10, 10});
    // Every row that reaches into the viewport is built, at its place, with its text and
    // number, and nothing else is.
    void checkRowsInView(Ccombobox& combo);
    void open(Ccombobox& combo);

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ccombobox> combo_;
    MyLabel* elsewhere_ = nullptr;
};

// The distances in the wheel tests depend on the lines per notch, and the platform's own setting
// may differ, so it is fixed for the whole run.
void WidgetsComboboxTest::initTestCase() { QApplication::setWheelScrollLines(3); }

void WidgetsComboboxTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(760, 320);
    elsewhere_ = new MyLabel(window_.get());
    // Clear of the pop-up of a box at the default place, which ends before x 340 and y 200, so a
    // click here is a click outside it.
    elsewhere_->setGeometry(400, 250, 60, 30);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // A global that opening a box writes, so the value left by the test before has to go.
    combobox_id = 0;
    combo_ = std::make_unique<Ccombobox>();
}

void WidgetsComboboxTest::cleanup() {
    // The box points to widgets that the window owns, so it goes first, while they still exist.
    combo_.reset();
    window_.reset();
}

void WidgetsComboboxTest::build(Ccombobox& combo, int n, QPoint location) {
    combo.parent = window_.get();
    combo.size = QSize(330, 32);
    combo.location = location;
    combo.str = entries(n);
    // Set builds from the fields as they are now. A test that needs more of them, such as an
    // accessible name, fills them in before it calls build.
    combo.Set();
}

void WidgetsComboboxTest::open(Ccombobox& combo) {
    QTest::mouseClick(combo.item1.l[0], Qt::LeftButton, {}, QPoint(100, 16));
    // Waited for because the list stays open only as long as it has the focus, and the keys and
    // clicks that follow rely on that.
    QTRY_VERIFY(combo.base->hasFocus());
}

void WidgetsComboboxTest::buildsTheLayout_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("strip");
    QTest::addColumn<int>("thumb");
    // 20 rows make 20 * 37 - 5 = 735, as no gap follows the last one. The thumb is 180 * 5 / n
    // high: 45 here and 150 for six. Five rows fit the viewport exactly, so from there down it is
    // 0.
    QTest::newRow("twenty") << 20 << 735 << 45;
    QTest::newRow("six") << 6 << 217 << 150;
    QTest::newRow("five") << 5 << 180 << 0;
    QTest::newRow("one") << 1 << 32 << 0;
}

void WidgetsComboboxTest::buildsTheLayout() {
    QFETCH(int, n);
    QFETCH(int, strip);
    QFETCH(int, thumb);
    build(*combo_, n);
    QCOMPARE(combo_->item1.l[0]->geometry(), QRect(10, 10, 330, 32));
    QCOMPARE(combo_->item1.l[1]->text(), QStringLiteral("Function 1"));
    QCOMPARE(combo_->item1.l[1]->x(), 10);
    // Centred in the head's height of 32. The label's own height depends on the font, so it is
    // asked for and not written as a number.
    QCOMPARE(combo_->item1.l[1]->y(), 16 - combo_->item1.l[1]->height() / 2);
    QCOMPARE(combo_->item1.l[2]->geometry(), QRect(304, 6, 20, 20));
    // The pop-up opens over the head, at the same corner and width. Its height is the viewport's
    // 180 with a margin of 5 above and below; across, 5 + 305 + 5 + 10 + 5 make the 330.
    QCOMPARE(combo_->base->geometry(), QRect(10, 10, 330, 190));
    QVERIFY(!combo_->isOpen());
    QCOMPARE(combo_->box->geometry(), QRect(5, 5, 305, 180));
    QCOMPARE(combo_->list->geometry(), QRect(0, 0, 305, strip));
    QCOMPARE(combo_->bar->geometry(), QRect(315, 5, 10, thumb));
    QCOMPARE(combo_->bar->objectName(), QStringLiteral("ManualHide"));
    // Rows exist only while they are in view: none while closed, five at most when open.
    QVERIFY(combo_->item.empty());
    open(*combo_);
    QCOMPARE(static_cast<int>(combo_->item.size()), std::min(n, 5));
    for (int i = 0; i < std::min(n, 5); ++i) {
        // row takes the number of an entry, while item is indexed by place among the built rows.
        // The two agree here because the list stands at its top.
        const Citem& row = *combo_->row(i);
        QCOMPARE(row.l[0]->parentWidget(), combo_->list);
        QCOMPARE(row.l[0]->geometry(), QRect(0, 37 * i, 305, 32));
        QCOMPARE(row.l[1]->text(), QStringLiteral("Function %1").arg(i + 1));
        QCOMPARE(row.l[1]->textColor(), QColor(122, 122, 122));
        // All labels of a row carry its number, so a handler finds the entry from its sender
        // whichever of them was clicked.
        for (MyLabel* label : row.l) QCOMPARE(label->number(), i);
    }
}

void WidgetsComboboxTest::wheelScrollsByWholeSteps_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("strip");
    // A notch of 120 is 3 lines at 5 pixels of thumb each, which makes 15. The strip follows in
    // proportion: 735 * 15 / 180 = 61.
    QTest::newRow("one notch down") << QList<int>{-120} << 15 << -61;
    QTest::newRow("down and back up") << QList<int>{-120, 120} << 0 << 0;
    QTest::newRow("up at the top") << QList<int>{120} << 0 << 0;
    QTest::newRow("small delta") << QList<int>{-30} << 0 << 0;
    // A delta of 30 is less than one line and is dropped, not saved up, so two of them still move
    // nothing, while 40 makes one line.
    QTest::newRow("two small deltas") << QList<int>{-30, -30} << 0 << 0;
    QTest::newRow("fine delta of 40") << QList<int>{-40} << 5 << -20;
    // Twelve notches ask for 180, but the thumb stops at 180 - 45 = 135, where the strip stands at
    // 735 * 135 / 180 = 551.
    QTest::newRow("to the bottom") << QList<int>(12, -120) << 135 << -551;
}

void WidgetsComboboxTest::wheelScrollsByWholeSteps() {
    QFETCH(QList<int>, deltas);
    QFETCH(int, thumb);
    QFETCH(int, strip);
    build(*combo_, 20);
    open(*combo_);
    // Over a row: the pop-up gets the wheel.
    for (int delta : deltas) turnWheel(combo_->item[1].l[1], delta);
    QCOMPARE(combo_->thumbOffset(), thumb);
    // The thumb offset counts from 0 and the widget sits below a margin of 5. The strip moves the
    // opposite way, hence its negative y.
    QCOMPARE(combo_->bar->y(), 5 + thumb);
    QCOMPARE(combo_->list->y(), strip);
    QVERIFY(combo_->isOpen());
}

void WidgetsComboboxTest::fiveEntriesOrFewerHaveNoThumb() {
    build(*combo_, 5);
    open(*combo_);
    // The strip for five rows is exactly as high as the viewport, so even a turn of three notches
    // has nothing to move.
    turnWheel(combo_->base, -120);
    turnWheel(combo_->base, -360);
    QCOMPARE(combo_->bar->height(), 0);
    QCOMPARE(combo_->list->y(), 0);
    // All five rows lie inside the viewport.
    for (const Citem& row : combo_->item)
        QVERIFY(combo_->box->rect().contains(row.l[0]->geometry().translated(combo_->list->pos())));
}

void WidgetsComboboxTest::emptyListShowsTwoSpacesAndNoRows() {
    build(*combo_, 0);
    QCOMPARE(combo_->item1.text, QStringLiteral("  "));
    QCOMPARE(combo_->item1.l[1]->text(), QStringLiteral("  "));
    QVERIFY(combo_->item.empty());
    QCOMPARE(combo_->bar->height(), 0);

    combo_->str = entries(8);
    // A change to str takes effect with Update, which also puts the head back on the first entry
    // or, with none left, on the two spaces.
    combo_->Update();
    QCOMPARE(combo_->item1.text, QStringLiteral("Function 1"));
    combo_->str.clear();
    combo_->Update();
    QCOMPARE(combo_->item1.text, QStringLiteral("  "));
    QVERIFY(combo_->item.empty());
}

void WidgetsComboboxTest::thumbDragStopsAtTheEnds() {
    build(*combo_, 20);
    open(*combo_);
    MyLabel* bar = combo_->bar;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 10));
    QVERIFY(combo_->mouse_down);
    // Pointer 70 into the viewport, grabbed 10 into the thumb: offset 60.
    QTest::mouseMove(combo_->box, QPoint(150, 70));
    QCOMPARE(combo_->thumbOffset(), 60);
    QCOMPARE(combo_->list->y(), -(735 * 60 / 180));
    // The pointer asks for 300 - 10 = 290 here and for -3 - 10 = -13 below; both are held to the
    // range 0 to 135. The drag goes on off the thumb because the pressed widget keeps the mouse
    // until the release.
    QTest::mouseMove(combo_->box, QPoint(150, 300));
    QCOMPARE(combo_->thumbOffset(), 135);
    QTest::mouseMove(combo_->box, QPoint(150, -3));
    QCOMPARE(combo_->thumbOffset(), 0);
    QCOMPARE(combo_->list->y(), 0);
    QTest::mouseRelease(combo_->box, Qt::LeftButton, {}, QPoint(150, -3));
    QVERIFY(!combo_->mouse_down);
    // With the button up a move must not drag any more; y 90 would have given an offset of 80.
    QTest::mouseMove(combo_->box, QPoint(150, 90));
    QCOMPARE(combo_->thumbOffset(), 0);
    QVERIFY(combo_->isOpen());
}

void WidgetsComboboxTest::openingSetsComboboxIdAndTakesTheFocus() {
    combo_->id = 4;
    build(*combo_, 7);
    QVERIFY(!combo_->base->isVisible());
    open(*combo_);
    QVERIFY(combo_->isOpen());
    QCOMPARE(combobox_id, 4);
    // Losing the focus closes it.
    QTest::mouseClick(elsewhere_, Qt::LeftButton);
    QTRY_VERIFY(!combo_->isOpen());
    // The number stays after closing, so combobox_id tells which box was opened last, not whether
    // one is open; isOpen answers that.
    QCOMPARE(combobox_id, 4);
}

void WidgetsComboboxTest::clickOnThumbKeepsItOpen() {
    build(*combo_, 20);
    open(*combo_);
    QTest::mouseClick(combo_->bar, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(combo_->isOpen());
    // The thumb must not take the focus when clicked, because the list closes on losing it.
    QVERIFY(combo_->base->hasFocus());
}

void WidgetsComboboxTest::clickOnRowClosesItBeforeTheOwnersHandler() {
    build(*combo_, 20);
    int picked = -1;
    bool openInHandler = true;
    // Connected while no row exists. Rows are built on opening and scrolling, so the box has to
    // keep the handler and give it to the rows it makes later.
    combo_->connectRows(this, [&](MyLabel* sender, QMouseEvent*) {
        // Closing gives up the rows, yet the sender has to be alive still for this read, although
        // the list is closed by now.
        picked = sender->number();
        openInHandler = combo_->isOpen();
        combo_->setHeadText(combo_->str[picked]);
    });
    open(*combo_);
    turnWheel(combo_->base, -120);  // row 3 is now the top one at strip offset 61
    QTest::mouseClick(combo_->row(3)->l[1], Qt::LeftButton);
    QCOMPARE(picked, 3);
    QVERIFY(!openInHandler);
    QVERIFY(!combo_->isOpen());
    QCOMPARE(combo_->item1.l[1]->text(), QStringLiteral("Function 4"));
}

void WidgetsComboboxTest::clickOnAnotherHeadSwitchesThePopup() {
    Ccombobox other;
    other.id = 2;
    combo_->id = 1;
    build(*combo_, 8);
    // At x 380 this box lies clear of the first one's pop-up, so its head can be clicked while
    // that is open.
    build(other, 8, QPoint(380, 10));
    open(*combo_);
    QCOMPARE(combobox_id, 1);
    // Returns once the second list has the focus. By then the first has lost it and must be
    // closed, so the next check does not wait.
    open(other);
    QVERIFY(!combo_->isOpen());
    QVERIFY(other.isOpen());
    QCOMPARE(combobox_id, 2);
}

void WidgetsComboboxTest::rowHighlightFollowsThePointer() {
    build(*combo_, 8);
    open(*combo_);
    // The reference holds as long as the built rows stay, and nothing scrolls or rebuilds them
    // while it is used.
    Citem& row = combo_->item[2];
    QTest::mouseMove(row.l[0], QPoint(250, 3));
    QTRY_VERIFY(row.highlighted());
    QCOMPARE(row.l[1]->textColor(), QColor(Qt::white));
    QCOMPARE(row.l[0]->picture().toImage().pixelColor(150, 16), QColor(53, 53, 53));
    // Onto its text and back onto the background: still the same row.
    QTest::mouseMove(row.l[1], QPoint(2, 2));
    // Checked without waiting: going from one label to another of the same row must leave the
    // highlight on.
    QVERIFY(row.highlighted());
    QTest::mouseMove(row.l[0], QPoint(250, 3));
    QVERIFY(row.highlighted());
    QCOMPARE(row.l[1]->textColor(), QColor(Qt::white));
    // Into the gap below it.
    QTest::mouseMove(combo_->list, QPoint(150, 37 * 2 + 34));
    QTRY_VERIFY(!row.highlighted());
    QCOMPARE(row.l[1]->textColor(), QColor(122, 122, 122));
    QCOMPARE(row.l[0]->picture().toImage().pixelColor(150, 16), QColor(40, 40, 40));

    // The head keeps its white text when the pointer leaves it.
    combo_->base->hide();
    // The pop-up covers the head while it is shown, so it had to be hidden before the pointer
    // could reach the head.
    QTest::mouseMove(combo_->item1.l[0], QPoint(150, 16));
    QTRY_VERIFY(combo_->item1.highlighted());
    QTest::mouseMove(elsewhere_);
    QTRY_VERIFY(!combo_->item1.highlighted());
    QCOMPARE(combo_->item1.l[1]->textColor(), QColor(Qt::white));
}

void WidgetsComboboxTest::rebuildStartsAtTheTop() {
    build(*combo_, 20);
    open(*combo_);
    // Three notches put the strip at 735 * 45 / 180 = 183. Kept for the three rows below, whose
    // strip is 106 high, that offset would leave the viewport blank.
    turnWheel(combo_->base, -360);
    QCOMPARE(combo_->thumbOffset(), 45);
    combo_->str = entries(3);
    combo_->Update();
    QCOMPARE(combo_->thumbOffset(), 0);
    QCOMPARE(combo_->list->y(), 0);
    QCOMPARE(combo_->list->height(), 37 * 3 - 5);
    QCOMPARE(static_cast<int>(combo_->item.size()), 3);
    // Rows made while the pop-up is open show at once.
    QVERIFY(combo_->item[2].l[1]->isVisible());
}

void WidgetsComboboxTest::checkRowsInView(Ccombobox& combo) {
    const int top = combo.stripOffset();
    int built = 0;
    for (int i = 0; i < combo.rowCount(); ++i) {
        const int rowTop = 37 * i;
        // A row that shows in part counts. At offset 61, row 1 (37 to 69) and row 6 (222 to 254)
        // both reach into 61 to 241, so six rows are due, where at the top five are enough.
        const bool reaches = rowTop < top + 180 && rowTop + 32 > top;
        // Null for a row that is not built, which is fine unless the row is in view.
        Citem* row = combo.row(i);
        if (!reaches) continue;
        QVERIFY2(row, qPrintable(QStringLiteral("row %1 is in view but not built").arg(i)));
        ++built;
        QCOMPARE(row->l[0]->geometry(), QRect(0, rowTop, 305, 32));
        QCOMPARE(row->l[1]->text(), QStringLiteral("Function %1").arg(i + 1));
        for (MyLabel* label : row->l) QCOMPARE(label->number(), i);
    }
    QVERIFY(built > 0);
    // One row beyond those in view is tolerated. More would mean that scrolling leaves rows
    // behind, which counts with ten thousand entries.
    QVERIFY(static_cast<int>(combo.item.size()) <= built + 1);
}

void WidgetsComboboxTest::longListScrollsAndPicksAsAShortOne_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("stripAfterNotch");
    QTest::addColumn<int>("stripAtBottom");
    // Ten rows scroll as they always did; ten thousand keep a thumb that can be held and
    // move three rows a notch, so every row can be reached.
    QTest::newRow("10") << 10 << 90 << 365 * 15 / 180 << 365 * 90 / 180;
    // In proportion the thumb would be 180 * 5 / 10000, which is 0, so it is held at 8. A notch of
    // 15 thumb pixels would skip over 800 rows and moves 3 * 37 instead. The bottom is the whole
    // strip less the viewport: 37 * 10000 - 5 - 180 = 37 * 9995.
    QTest::newRow("10000") << 10000 << 8 << 3 * 37 << 37 * 9995;
}

void WidgetsComboboxTest::longListScrollsAndPicksAsAShortOne() {
    QFETCH(int, n);
    QFETCH(int, thumb);
    QFETCH(int, stripAfterNotch);
    QFETCH(int, stripAtBottom);
    build(*combo_, n);
    int picked = -1;
    // Connected once, before the first opening; it has to serve the rows built by scrolling and by
    // opening again as well.
    combo_->connectRows(this, [&](MyLabel* sender, QMouseEvent*) {
        picked = sender->number();
        combo_->setHeadText(combo_->str[picked]);
    });
    QCOMPARE(combo_->bar->height(), thumb);
    open(*combo_);
    checkRowsInView(*combo_);

    turnWheel(combo_->row(1)->l[1], -120);
    // With 10000 rows the thumb has 172 pixels to travel, and each stands for about 2150 of the
    // strip. An offset of 111 could not be worked out from the thumb, so the strip's own offset
    // has to be kept.
    QCOMPARE(combo_->stripOffset(), stripAfterNotch);
    checkRowsInView(*combo_);
    turnWheel(combo_->base, 120);
    QCOMPARE(combo_->stripOffset(), 0);

    // Dragged to the bottom, the last row shows and takes the click.
    QTest::mousePress(combo_->bar, Qt::LeftButton, {}, QPoint(5, 2));
    QTest::mouseMove(combo_->box, QPoint(150, 400));
    QTest::mouseRelease(combo_->box, Qt::LeftButton, {}, QPoint(150, 400));
    QCOMPARE(combo_->thumbOffset(), 180 - thumb);
    QCOMPARE(combo_->stripOffset(), stripAtBottom);
    checkRowsInView(*combo_);
    QVERIFY(combo_->row(n - 1));
    QTest::mouseClick(combo_->row(n - 1)->l[1], Qt::LeftButton);
    QCOMPARE(picked, n - 1);
    QCOMPARE(combo_->headText(), QStringLiteral("Function %1").arg(n));
    QVERIFY(!combo_->isOpen());
    // The row widgets go on closing, so a long list costs none while it is closed.
    QVERIFY(combo_->item.empty());

    // A row in the middle, brought into view as the arrow keys do, and clicked.
    open(*combo_);
    // Entry 8 of 10 or 5003 of 10000, the latter out of view from either end. Its row has to be
    // built by the time scrollToRow returns, as the click goes straight to it.
    const int middle = n / 2 + 3;
    combo_->scrollToRow(middle);
    checkRowsInView(*combo_);
    QTest::mouseClick(combo_->row(middle)->l[0], Qt::LeftButton, {}, QPoint(100, 16));
    QCOMPARE(picked, middle);
}

void WidgetsComboboxTest::keyboardPathsClickWhatTheMouseClicks_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("picked");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("strip");
    const int enter = Qt::Key_Return;
    // A picked of -1 means that the handler must not run. The last two columns are read just for a
    // list left open, so they have no effect in the other rows.
    QTest::newRow("enter opens on the value") << QList<int>{enter} << -1 << true << 0 << 0;
    QTest::newRow("space opens") << QList<int>{Qt::Key_Space} << -1 << true << 0 << 0;
    QTest::newRow("down twice and enter picks")
        << QList<int>{enter, Qt::Key_Down, Qt::Key_Down, enter} << 2 << false << -1 << 0;
    QTest::newRow("up stops at the top")
        << QList<int>{enter, Qt::Key_Up, Qt::Key_Up, Qt::Key_Space} << 0 << false << -1 << 0;
    // Row 5 ends at 217, so the strip has to move by at least 37. It moves in whole pixels of the
    // thumb: 9 of them give 36, one too few, and 10 give 40.
    QTest::newRow("page down") << QList<int>{enter, Qt::Key_PageDown} << -1 << true << 5 << 40;
    // The thumb's end at 135 limits this move too, so the strip stands at the same 551 as after
    // scrolling down by the wheel.
    QTest::newRow("end scrolls to the last")
        << QList<int>{enter, Qt::Key_End} << -1 << true << 19 << 551;
    QTest::newRow("end and enter")
        << QList<int>{enter, Qt::Key_End, Qt::Key_Enter} << 19 << false << -1 << 0;
    QTest::newRow("escape changes nothing")
        << QList<int>{enter, Qt::Key_Down, Qt::Key_Escape} << -1 << false << -1 << 0;
    // The second Enter picks row 3 and gives the focus back to the head, which the third one opens
    // again. Row 3 ends at 143, so nothing has to scroll.
    QTest::newRow("reopened on the picked value")
        << QList<int>{enter, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, enter, enter} << 3 << true
        << 3 << 0;
    QTest::newRow("tab leaves and closes")
        << QList<int>{enter, Qt::Key_Tab} << -1 << false << -1 << 0;
}

void WidgetsComboboxTest::keyboardPathsClickWhatTheMouseClicks() {
    QFETCH(QList<int>, keys);
    QFETCH(int, picked);
    // Hides the helper of the same name in this function; the list is opened by keys alone here.
    QFETCH(bool, open);
    QFETCH(int, current);
    QFETCH(int, strip);
    combo_->id = 3;
    build(*combo_, 20);
    // The handler an owner connects for the mouse, and what it sees when it runs.
    int got = -1;
    bool openInHandler = true;
    QWidget* focusInHandler = nullptr;
    combo_->connectRows(this, [&](MyLabel* sender, QMouseEvent* e) {
        got = sender->number();
        openInHandler = combo_->isOpen();
        focusInHandler = QApplication::focusWidget();
        // A handler written for the mouse may read the event, so a pick by key has to bring one
        // with the left button. A failed check returns from the lambda alone, and the head then
        // keeps its old text.
        QVERIFY(e && e->button() == Qt::LeftButton);
        combo_->setHeadText(combo_->str[got]);
    });
    QTest::keyClick(window_.get(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), combo_->item1.l[0]);
    // The focus is looked up for each key because it moves along the way: the head has it while
    // the list is closed and the pop-up while it is open.
    for (int key : keys) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

    QCOMPARE(got, picked);
    QCOMPARE(combo_->isOpen(), open);
    if (open) {
        QCOMPARE(combo_->currentRow(), current);
        QCOMPARE(combo_->stripOffset(), strip);
        // The current row can be one that opening did not build, such as 19, so the pointer is
        // checked before it is used.
        QVERIFY(combo_->row(current) && combo_->row(current)->current());
        QCOMPARE(combobox_id, 3);
        QVERIFY(combo_->base->hasFocus());
    }
    if (picked >= 0) {
        // As after a click: closed before the handler ran, the head back on the focus.
        QVERIFY(!openInHandler);
        // The focus returns before the handler runs, so a handler that moves it elsewhere is not
        // overruled afterwards.
        QCOMPARE(focusInHandler, combo_->item1.l[0]);
        QCOMPARE(combo_->headText(), QStringLiteral("Function %1").arg(picked + 1));
    } else if (!open) {
        QCOMPARE(combo_->headText(), QStringLiteral("Function 1"));
    }
}

void WidgetsComboboxTest::focusMarkShowsOnlyForKeyboardFocus() {
    build(*combo_, 8);
    combo_->connectRows(this, [](MyLabel*, QMouseEvent*) {});
    const QColor accent(255, 184, 0);
    // Looks at the left edge, halfway down the head, for the exact accent colour, so the mark has
    // to be opaque there.
    const auto marked = [&] {
        return combo_->item1.l[0]->grab().toImage().pixelColor(0, 16) == accent;
    };
    QVERIFY(!marked());
    // By the mouse: opened, picked, the head has the focus again but shows no mark.
    open(*combo_);
    QTest::mouseClick(combo_->row(2)->l[1], Qt::LeftButton);
    QTRY_VERIFY(!combo_->isOpen());
    // The head does have the focus, so how the focus came and not the focus as such decides about
    // the mark.
    QVERIFY(combo_->item1.l[0]->hasFocus());
    QVERIFY(!marked());
    // By Tab: marked until the focus goes elsewhere.
    QTest::mouseClick(elsewhere_, Qt::LeftButton);
    QTest::keyClick(window_.get(), Qt::Key_Tab);
    QTRY_VERIFY(combo_->item1.l[0]->hasFocus());
    QVERIFY(marked());
    // The open list marks its current row instead; Escape brings the mark back to the head.
    QTest::keyClick(combo_->item1.l[0], Qt::Key_Space);
    QVERIFY(combo_->isOpen());
    // The current row gets the same grey as a row under the pointer: 53, where a resting row has
    // 40.
    QCOMPARE(combo_->row(0)->l[0]->grab().toImage().pixelColor(150, 16), QColor(53, 53, 53));
    // Taken from the strip, whose picture includes the rows on it, at the left edge and half the
    // height of row 0.
    QCOMPARE(combo_->list->grab(QRect(0, 0, 305, 32)).toImage().pixelColor(0, 16), accent);
    QTest::keyClick(combo_->base, Qt::Key_Escape);
    QVERIFY(!combo_->isOpen());
    QVERIFY(marked());
    QTest::mouseClick(elsewhere_, Qt::LeftButton);
    QTRY_VERIFY(!combo_->item1.l[0]->hasFocus());
    QVERIFY(!marked());
}

void WidgetsComboboxTest::listKeysComeBeforeTheWindowsShortcuts() {
    build(*combo_, 8);
    int back = 0;
    QShortcut escape(QKeySequence(Qt::Key_Escape), window_.get());
    connect(&escape, &QShortcut::activated, this, [&] { ++back; });
    combo_->item1.l[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo_->item1.l[0], Qt::Key_Return);
    QVERIFY(combo_->isOpen());
    // Qt first offers a key that is also a shortcut to the focus widget. The open list has to
    // claim Escape there, or the window would act on it and the list would stay open.
    QTest::keyClick(combo_->base, Qt::Key_Escape);
    QVERIFY(!combo_->isOpen());
    QCOMPARE(back, 0);
    // Closed, the head leaves Escape to the window.
    QTest::keyClick(combo_->item1.l[0], Qt::Key_Escape);
    QCOMPARE(back, 1);
}

void WidgetsComboboxTest::accessibleTreeNamesHeadListAndRows() {
    // So many that the tree cannot rest on row widgets: nearly all of these entries have none when
    // they are asked for.
    constexpr int kRows = 10000;
    combo_->accessible_name = QStringLiteral("Car");
    build(*combo_, kRows);
    int picked = -1;
    combo_->connectRows(this, [&](MyLabel* sender, QMouseEvent*) {
        picked = sender->number();
        combo_->setHeadText(combo_->str[picked]);
    });

    QAccessibleInterface* head = QAccessible::queryAccessibleInterface(combo_->item1.l[0]);
    QVERIFY(head && head->isValid());
    QCOMPARE(head->role(), QAccessible::ComboBox);
    QCOMPARE(head->text(QAccessible::Name), QStringLiteral("Car"));
    QCOMPARE(head->text(QAccessible::Value), QStringLiteral("Function 1"));
    QVERIFY(head->state().collapsed && !head->state().expanded);
    // The value is also the head's text, which AT-SPI readers take for a closed combo box.
    QVERIFY(head->textInterface());
    QCOMPARE(head->textInterface()->text(0, -1), QStringLiteral("Function 1"));
    QCOMPARE(head->textInterface()->characterCount(), 10);

    // As in Qt's combo box the list is the head's one child, closed or open.
    QCOMPARE(head->childCount(), 1);
    QAccessibleInterface* list = head->child(0);
    // Both ways to the list have to give the same interface, or its parent and index would not
    // match what the head reports.
    QCOMPARE(list, QAccessible::queryAccessibleInterface(combo_->base));
    QVERIFY(list && list->isValid());
    QCOMPARE(list->parent(), head);
    QCOMPARE(head->indexOfChild(list), 0);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Car"));
    // The list hangs in the tree from the start, and its state alone follows opening and closing.
    QVERIFY(list->state().invisible);
    // Every entry is a list item, whether its row is built or not.
    QCOMPARE(list->childCount(), kRows);
    // Nothing has been opened yet, so no row is built and the item has to take its name from the
    // entries.
    QAccessibleInterface* last = list->child(kRows - 1);
    QVERIFY(last && last->isValid());
    QCOMPARE(last->role(), QAccessible::ListItem);
    QCOMPARE(last->text(QAccessible::Name), QStringLiteral("Function 10000"));
    QCOMPARE(last->parent(), list);
    QCOMPARE(list->indexOfChild(last), kRows - 1);
    // Selected follows the value in the head, here entry 0, while focused, checked further down,
    // follows the current row.
    QVERIFY(list->child(0)->state().selected);
    QVERIFY(!list->child(1)->state().selected);

    // Opened and moved by the keyboard: expanded, the current row focused and in view.
    QTest::keyClick(window_.get(), Qt::Key_Tab);
    QTRY_VERIFY(combo_->item1.l[0]->hasFocus());
    QTest::keyClick(combo_->item1.l[0], Qt::Key_Return);
    QTest::keyClick(combo_->base, Qt::Key_Down);
    QVERIFY(head->state().expanded);
    QVERIFY(!list->state().invisible);
    QVERIFY(list->child(1)->state().focused);
    QVERIFY(!list->child(1)->state().offscreen);
    QVERIFY(list->child(kRows - 1)->state().offscreen);
    QVERIFY(!list->child(1)->rect().isEmpty());

    // The press action on an item is the click on its row.
    QAccessibleActionInterface* press = list->child(7000)->actionInterface();
    QVERIFY(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(picked, 7000);
    QVERIFY(!combo_->isOpen());
    QCOMPARE(head->text(QAccessible::Value), QStringLiteral("Function 7001"));
    QCOMPARE(head->textInterface()->text(0, -1), QStringLiteral("Function 7001"));
    QVERIFY(list->child(7000)->state().selected);
    QVERIFY(!list->child(0)->state().selected);

    // A shorter list: the items past it are gone.
    combo_->str = entries(3);
    combo_->Update();
    QCOMPARE(list->childCount(), 3);
    // This interface was fetched before the list shrank and is still held, so it has to stay
    // callable and report itself invalid, its index of 9999 being past the end.
    QVERIFY(!last->isValid());

    // Without a name of its own the list takes its head widget's.
    combo_->accessible_name.clear();
    combo_->item1.l[0]->setAccessibleName(QStringLiteral("Car model"));
    // No Update comes between the change and the question, so the name has to be worked out when
    // it is asked for.
    QCOMPARE(head->text(QAccessible::Name), QStringLiteral("Car model"));
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Car model"));
}

QTEST_MAIN(WidgetsComboboxTest)
#include "widgets_combobox_test.moc"
