// Mouse input goes through the window, as real input does: grabs, enter and leave.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

QStringList entries(int n) {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QStringLiteral("Function %1").arg(i + 1);
    return list;
}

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

  private:
    void build(Ccombobox& combo, int n, QPoint location = {10, 10});
    void open(Ccombobox& combo);

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ccombobox> combo_;
    MyLabel* elsewhere_ = nullptr;
};

void WidgetsComboboxTest::initTestCase() { QApplication::setWheelScrollLines(3); }

void WidgetsComboboxTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(760, 320);
    elsewhere_ = new MyLabel(window_.get());
    elsewhere_->setGeometry(400, 250, 60, 30);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    combobox_id = 0;
    combo_ = std::make_unique<Ccombobox>();
}

void WidgetsComboboxTest::cleanup() {
    combo_.reset();
    window_.reset();
}

void WidgetsComboboxTest::build(Ccombobox& combo, int n, QPoint location) {
    combo.parent = window_.get();
    combo.size = QSize(330, 32);
    combo.location = location;
    combo.str = entries(n);
    combo.Set();
}

void WidgetsComboboxTest::open(Ccombobox& combo) {
    QTest::mouseClick(combo.item1.l[0], Qt::LeftButton, {}, QPoint(100, 16));
    QTRY_VERIFY(combo.base->hasFocus());
}

void WidgetsComboboxTest::buildsTheLayout_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("strip");
    QTest::addColumn<int>("thumb");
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
    QCOMPARE(combo_->item1.l[1]->y(), 16 - combo_->item1.l[1]->height() / 2);
    QCOMPARE(combo_->item1.l[2]->geometry(), QRect(304, 6, 20, 20));
    QCOMPARE(combo_->base->geometry(), QRect(10, 10, 330, 190));
    QVERIFY(!combo_->isOpen());
    QCOMPARE(combo_->box->geometry(), QRect(5, 5, 305, 180));
    QCOMPARE(combo_->list->geometry(), QRect(0, 0, 305, strip));
    QCOMPARE(combo_->bar->geometry(), QRect(315, 5, 10, thumb));
    QCOMPARE(combo_->bar->objectName(), QStringLiteral("ManualHide"));
    QCOMPARE(static_cast<int>(combo_->item.size()), n);
    for (int i = 0; i < n; ++i) {
        const Citem& row = combo_->item[i];
        QCOMPARE(row.l[0]->parentWidget(), combo_->list);
        QCOMPARE(row.l[0]->geometry(), QRect(0, 37 * i, 305, 32));
        QCOMPARE(row.l[1]->text(), QStringLiteral("Function %1").arg(i + 1));
        QCOMPARE(row.l[1]->textColor(), QColor(122, 122, 122));
        for (MyLabel* label : row.l) QCOMPARE(label->number(), i);
    }
}

void WidgetsComboboxTest::wheelScrollsByWholeSteps_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("strip");
    QTest::newRow("one notch down") << QList<int>{-120} << 15 << -61;
    QTest::newRow("down and back up") << QList<int>{-120, 120} << 0 << 0;
    QTest::newRow("up at the top") << QList<int>{120} << 0 << 0;
    QTest::newRow("small delta") << QList<int>{-30} << 0 << 0;
    QTest::newRow("two small deltas") << QList<int>{-30, -30} << 0 << 0;
    QTest::newRow("fine delta of 40") << QList<int>{-40} << 5 << -20;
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
    QCOMPARE(combo_->bar->y(), 5 + thumb);
    QCOMPARE(combo_->list->y(), strip);
    QVERIFY(combo_->isOpen());
}

void WidgetsComboboxTest::fiveEntriesOrFewerHaveNoThumb() {
    build(*combo_, 5);
    open(*combo_);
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
    QTest::mouseMove(combo_->box, QPoint(150, 300));
    QCOMPARE(combo_->thumbOffset(), 135);
    QTest::mouseMove(combo_->box, QPoint(150, -3));
    QCOMPARE(combo_->thumbOffset(), 0);
    QCOMPARE(combo_->list->y(), 0);
    QTest::mouseRelease(combo_->box, Qt::LeftButton, {}, QPoint(150, -3));
    QVERIFY(!combo_->mouse_down);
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
    QCOMPARE(combobox_id, 4);
}

void WidgetsComboboxTest::clickOnThumbKeepsItOpen() {
    build(*combo_, 20);
    open(*combo_);
    QTest::mouseClick(combo_->bar, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(combo_->isOpen());
    QVERIFY(combo_->base->hasFocus());
}

void WidgetsComboboxTest::clickOnRowClosesItBeforeTheOwnersHandler() {
    build(*combo_, 20);
    int picked = -1;
    bool openInHandler = true;
    combo_->connectRows(this, [&](MyLabel* sender, QMouseEvent*) {
        picked = sender->number();
        openInHandler = combo_->isOpen();
        combo_->setHeadText(combo_->str[picked]);
    });
    open(*combo_);
    turnWheel(combo_->base, -120);  // row 3 is now the top one at strip offset 61
    QTest::mouseClick(combo_->item[3].l[1], Qt::LeftButton);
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
    build(other, 8, QPoint(380, 10));
    open(*combo_);
    QCOMPARE(combobox_id, 1);
    open(other);
    QVERIFY(!combo_->isOpen());
    QVERIFY(other.isOpen());
    QCOMPARE(combobox_id, 2);
}

void WidgetsComboboxTest::rowHighlightFollowsThePointer() {
    build(*combo_, 8);
    open(*combo_);
    Citem& row = combo_->item[2];
    QTest::mouseMove(row.l[0], QPoint(250, 3));
    QTRY_VERIFY(row.highlighted());
    QCOMPARE(row.l[1]->textColor(), QColor(Qt::white));
    QCOMPARE(row.l[0]->picture().toImage().pixelColor(150, 16), QColor(53, 53, 53));
    // Onto its text and back onto the background: still the same row.
    QTest::mouseMove(row.l[1], QPoint(2, 2));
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
    QTest::mouseMove(combo_->item1.l[0], QPoint(150, 16));
    QTRY_VERIFY(combo_->item1.highlighted());
    QTest::mouseMove(elsewhere_);
    QTRY_VERIFY(!combo_->item1.highlighted());
    QCOMPARE(combo_->item1.l[1]->textColor(), QColor(Qt::white));
}

void WidgetsComboboxTest::rebuildStartsAtTheTop() {
    build(*combo_, 20);
    open(*combo_);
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

QTEST_MAIN(WidgetsComboboxTest)
#include "widgets_combobox_test.moc"
