// The drawn labels for the keyboard and screen readers: what counts as shown on stacked
// pages, where a key's click lands, which keys a control keeps, and reading order.

#include <QAccessible>
#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>

#include "gui/widgets/access.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"

namespace {

// Lays labels out at fixed places in a fresh window and checks what a keyboard or a screen reader
// gets from them. labelAt builds the scene, and the window owns what is put into it, so dropping
// the window clears up. Tests that need the keyboard focus first call showActive, as focus depends
// on an active window; the others show a window or dialog and query it straight away. Effects are
// recorded in local lists, signal spies or a KeyCounter and compared after the event, which has
// been delivered by the time the sending call returns.
MyLabel* labelAt(QWidget* parent, QRect box, const QString& text = {}) {
    auto* l = new MyLabel(parent);
    l->setGeometry(box);
    if (!text.isEmpty()) l->setText(text);
    l->show();
    return l;
}

// Counts the key presses that reach a widget.
class KeyCounter : public QObject {
  public:
    // A running total that is not reset between steps, so later checks in a test compare the sum
    // so far.
    int presses = 0;

  protected:
    // Watches without taking part: false lets the event go on to the filtered widget. That widget
    // gets a key either directly or because a child ignored it and Qt passed it up, so a count on
    // a page shows which keys its children left alone.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // QTest::keyClick with a modifier sends a press of the modifier key first. If that were
        // counted, Shift+Right on a button would give 2 where the test expects 1.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt) ++presses;
        return false;
    }
};

}  // namespace

// Qt Test runs init and cleanup around each data row, so no label, focus or accessibility mark
// carries over from one row to the next.
class WidgetsAccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // A failed wait is handed back as false for the caller to check with QVERIFY. The macro
    // returns from just the function it stands in, so a check in here would let the test run on.
    bool showActive() {
        window->show();
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }

  private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
    }
    void cleanup() { window.reset(); }

    void shownMeansReachedByThePointer_data();
    void shownMeansReachedByThePointer();
    void keyClickLandsOnTheLabelUnderTheCentre_data();
    void keyClickLandsOnTheLabelUnderTheCentre();
    void keysAControlDoesNotTakeGoToItsParent();
    void arrowsStepOnlyWhereSomeoneListens_data();
    void arrowsStepOnlyWhereSomeoneListens();
    void readingOrderKeepsAPanelTogether();
    void aPartShownUnderItsOwnerIsNoNodeOfThePage();
    void valueSetThroughTheInterfaceReachesTheSetter_data();
    void valueSetThroughTheInterfaceReachesTheSetter();
    void fieldBelongsToTheNodeThatListsIt();
    void drawnDialogIsNamedByItsTitle();
};

void WidgetsAccessTest::shownMeansReachedByThePointer_data() {
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<bool>("shown");
    QTest::newRow("on its own") << "alone" << true;
    QTest::newRow("parent hidden") << "hidden parent" << false;
    QTest::newRow("under a later page") << "covered" << false;
    // The same cover as in the row above; the setStandsFor mark alone turns the answer round.
    QTest::newRow("under a cover that stands for it") << "stands for" << true;
    QTest::newRow("under a cover the pointer passes") << "transparent cover" << true;
    // The cover takes columns 0 to 56 and the target lies on columns 20 to 59, so a strip 3 pixels
    // wide stays free. The target's centre is covered, so looking at the centre alone would get
    // this row wrong.
    QTest::newRow("a corner left free") << "corner free" << true;
    QTest::newRow("outside its parent") << "clipped" << false;
    QTest::newRow("no size") << "empty" << false;
}

void WidgetsAccessTest::shownMeansReachedByThePointer() {
    QFETCH(QString, arrangement);
    QFETCH(bool, shown);
    // The target sits inside a page and the covers are later siblings of that page, so the answer
    // has to take in the stacking of the target's ancestors, not just of its own siblings.
    MyLabel* page = labelAt(window.get(), {0, 0, 300, 200});
    MyLabel* target = labelAt(page, {20, 20, 40, 30});
    if (arrangement == "hidden parent") page->hide();
    if (arrangement == "covered" || arrangement == "stands for" ||
        arrangement == "transparent cover") {
        MyLabel* cover = labelAt(window.get(), {0, 0, 300, 200});
        if (arrangement == "stands for") a11y::setStandsFor(cover, target);
        if (arrangement == "transparent cover")
            cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (arrangement == "corner free") labelAt(window.get(), {0, 0, 57, 200});
    // The page is 300 wide, so at x 400 no part of the target is left inside it, although it is
    // neither hidden nor covered.
    if (arrangement == "clipped") target->move(400, 20);
    if (arrangement == "empty") target->resize(0, 0);
    // A child counts as visible only once its top-level window is shown, so this has to come
    // before the question.
    window->show();
    QCOMPARE(a11y::shown(target), shown);
}

void WidgetsAccessTest::keyClickLandsOnTheLabelUnderTheCentre_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("captionPasses");  // the caption lets the pointer through
    QTest::addColumn<int>("button");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false << int(Qt::LeftButton);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0 << false << int(Qt::LeftButton);
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << int(Qt::LeftButton);
    QTest::newRow("Space, caption passes")
        << int(Qt::Key_Space) << 0 << true << int(Qt::LeftButton);
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0 << false << int(Qt::RightButton);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false
                               << int(Qt::RightButton);
}

void WidgetsAccessTest::keyClickLandsOnTheLabelUnderTheCentre() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, captionPasses);
    QFETCH(int, button);
    MyLabel* control = labelAt(window.get(), {10, 10, 100, 30});
    control->setControl(QAccessible::PushButton);
    MyLabel* caption = labelAt(control, {30, 5, 40, 20}, "Save");
    if (captionPasses) caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVERIFY(showActive());

    // The control's centre is (49, 14) and the caption spans x 30 to 69 and y 5 to 24, so the
    // centre falls on the caption. Once the caption lets the pointer through, the same point
    // belongs to the control.
    MyLabel* hit = captionPasses ? control : caption;
    MyLabel* other = captionPasses ? caption : control;
    QList<Qt::MouseButton> pressed, released;
    QPoint at;
    bool duringKey = false;
    connect(hit, &MyLabel::mousePressed, this, [&](MyLabel*, QMouseEvent* e) {
        pressed << e->button();
        // Read inside the handler, because the flag holds just while a click made from a key is
        // being delivered; once keyClick has returned it must be false again.
        duringKey = MyLabel::keyboardActivation();
    });
    connect(hit, &MyLabel::mouseReleased, this, [&](MyLabel*, QMouseEvent* e) {
        released << e->button();
        at = e->position().toPoint();
    });
    // The other label must stay silent, or one key could set off two handlers.
    QSignalSpy otherPress(other, &MyLabel::mousePressed);
    QSignalSpy otherRelease(other, &MyLabel::mouseReleased);

    // The Tab reason matters: keyboardFocus, checked at the end, tells focus gained by the
    // keyboard from focus gained by the mouse.
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Comparing whole lists checks the button and the number of clicks at once: a doubled press
    // would make the list too long.
    QCOMPARE(pressed, QList<Qt::MouseButton>{Qt::MouseButton(button)});
    QCOMPARE(released, QList<Qt::MouseButton>{Qt::MouseButton(button)});
    // The position is local to the label that was hit, so it is mapped back to the control: (19,
    // 9) on the caption becomes (49, 14).
    QCOMPARE(hit->mapTo(control, at), control->rect().center());
    QVERIFY(duringKey);
    QVERIFY(!MyLabel::keyboardActivation());
    QCOMPARE(otherPress.count() + otherRelease.count(), 0);
    // The click keeps the keyboard focus where it is, mark and all.
    QCOMPARE(QApplication::focusWidget(), control);
    QVERIFY(control->keyboardFocus());
}

void WidgetsAccessTest::keysAControlDoesNotTakeGoToItsParent() {
    MyLabel* page = labelAt(window.get(), {0, 0, 300, 200});
    MyLabel* text = labelAt(page, {10, 10, 60, 20}, "Daytime");
    MyLabel* greyed = labelAt(page, {10, 50, 60, 20});
    bool available = false;
    greyed->setControl(QAccessible::PushButton, [] { return QStringLiteral("Finished"); });
    // The source captures the flag by reference, so changing available further down frees the
    // control with no further call. Key handling and focusChain both have to ask it afresh.
    greyed->setAvailableSource([&] { return available; });
    QVERIFY(showActive());
    KeyCounter counter;
    page->installEventFilter(&counter);
    QSignalSpy clicked(greyed, &MyLabel::mousePressed);

    // One plain text and one greyed control, with two keys each, make the 4 presses that reach the
    // page. Neither label may swallow Return, or the page would never learn of it.
    for (MyLabel* w : {text, greyed}) {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Escape);
    }
    QCOMPARE(counter.presses, 4);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!a11y::focusChain(window.get()).contains(greyed));

    available = true;
    // Nothing is set up again: the same label now turns Return into a click, and the total stays
    // at 4 because the key no longer travels up.
    QTest::keyClick(greyed, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(counter.presses, 4);  // taken by the control
    QVERIFY(a11y::focusChain(window.get()).contains(greyed));
}

void WidgetsAccessTest::arrowsStepOnlyWhereSomeoneListens_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("step");
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPoint(-1, 0);
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << QPoint(1, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << QPoint(0, -1);
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPoint(0, 1);
    // Shift makes the step ten times as long. Steps follow widget coordinates, so up is negative
    // y, and what a step changes is left to the receiver of keyStepped.
    QTest::newRow("Shift+right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QPoint(10, 0);
    QTest::newRow("Shift+up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QPoint(0, -10);
}

void WidgetsAccessTest::arrowsStepOnlyWhereSomeoneListens() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, step);
    MyLabel* page = labelAt(window.get(), {0, 0, 300, 200});
    MyLabel* slider = labelAt(page, {10, 10, 200, 14});
    MyLabel* button = labelAt(page, {10, 40, 30, 30});
    slider->setControl(QAccessible::Slider);
    button->setControl(QAccessible::PushButton);
    QVERIFY(showActive());
    QList<QPoint> steps;
    // This connection makes the slider a listener; the button gets none.
    connect(slider, &MyLabel::keyStepped, this, [&](MyLabel*, QPoint s) { steps << s; });
    KeyCounter counter;
    page->installEventFilter(&counter);

    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(steps, QList<QPoint>{step});
    // The slider keeps the arrow to itself. If it passed the key on as well, one press could act
    // twice, on the slider and on the page.
    QCOMPARE(counter.presses, 0);
    // A button has no steps: the arrow goes on to the page.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(counter.presses, 1);
}

void WidgetsAccessTest::readingOrderKeepsAPanelTogether() {
    MyLabel* title = labelAt(window.get(), {10, 5, 80, 20}, "Title");
    MyLabel* close = labelAt(window.get(), {250, 0, 40, 28});
    close->setControl(QAccessible::PushButton, [] { return QStringLiteral("Close"); });
    // A panel on the right whose first row lies higher than the column on the left.
    MyLabel* panel = labelAt(window.get(), {150, 40, 140, 150});
    MyLabel* panelA = labelAt(panel, {10, 10, 60, 20}, "Panel A");
    MyLabel* panelB = labelAt(panel, {10, 100, 60, 20}, "Panel B");
    MyLabel* left1 = labelAt(window.get(), {10, 60, 60, 20}, "Left 1");
    MyLabel* left2 = labelAt(window.get(), {10, 150, 60, 20}, "Left 2");
    // Rows go by the taller block's half: the panel is read before the texts that start
    // lower on the left, and a bare picture is left out.
    MyLabel* picture = labelAt(window.get(), {0, 40, 5, 5});
    window->show();

    const QList<QWidget*> nodes = a11y::nodesIn(window.get());
    // Close starts 5 pixels above Title, yet Title is read first: they share 20 pixels of height,
    // more than half of Close's 28, and so form one row read from the left. The panel is 150 tall
    // and shares just 20 with Left 1, so those two form no row and the higher top goes first.
    QCOMPARE(nodes, (QList<QWidget*>{title, close, panelA, panelB, left1, left2}));
    QVERIFY(!nodes.contains(picture));
    // The panel has neither text nor a control role, so it is no node itself, while its texts are
    // listed beside the window's own.
    QVERIFY(!nodes.contains(panel));
    QCOMPARE(a11y::focusChain(window.get()), QList<QWidget*>{close});
}

void WidgetsAccessTest::aPartShownUnderItsOwnerIsNoNodeOfThePage() {
    MyLabel* owner = labelAt(window.get(), {10, 10, 100, 30});
    owner->setControl(QAccessible::PushButton, [] { return QStringLiteral("Owner"); });
    // A pop-up on the page with a row of text: without the mark its row is a text of the page.
    MyLabel* popup = labelAt(window.get(), {10, 50, 200, 100});
    MyLabel* row = labelAt(popup, {5, 5, 100, 20}, "Row");
    window->show();
    // The unmarked state is checked first, to show that the mark and not the layout removes the
    // row afterwards.
    QVERIFY(a11y::nodesIn(window.get()).contains(row));

    a11y::setShownUnder(popup, owner);
    const QList<QWidget*> nodes = a11y::nodesIn(window.get());
    // Marking the pop-up is enough: the row inside carries no mark of its own and goes with it.
    QCOMPARE(nodes, QList<QWidget*>{owner});
    // It still covers what lies beneath it, as it does for the pointer.
    MyLabel* under = labelAt(window.get(), {20, 60, 50, 20}, "Under");
    // A new child is stacked on top, so it has to be lowered to lie beneath the pop-up, which
    // spans x 10 to 209 and y 50 to 149 and covers it fully.
    under->lower();
    QVERIFY(!a11y::shown(under));
}

void WidgetsAccessTest::valueSetThroughTheInterfaceReachesTheSetter_data() {
    QTest::addColumn<QVariant>("wanted");
    // The range starts at 10, so -1 can never be a value the setter really gets.
    QTest::addColumn<int>("set");  // what the setter gets; -1 for no call
    QTest::newRow("within") << QVariant(40) << 40;
    QTest::newRow("rounded") << QVariant(40.6) << 41;
    QTest::newRow("text of a number") << QVariant(QStringLiteral("33")) << 33;
    QTest::newRow("below the range") << QVariant(-7) << 10;
    // Too large for an int, as infinity is, so the value has to be limited to the range before it
    // is converted; in C++ the conversion of an out-of-range double is undefined.
    QTest::newRow("above the range") << QVariant(1e12) << 250;
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << 250;
    // NaN compares false with both ends of the range, so limiting alone would not deal with it.
    QTest::newRow("not a number") << QVariant(std::nan("")) << -1;
    QTest::newRow("no number") << QVariant(QStringLiteral("bright")) << -1;
    QTest::newRow("nothing") << QVariant() << -1;
}

void WidgetsAccessTest::valueSetThroughTheInterfaceReachesTheSetter() {
    QFETCH(QVariant, wanted);
    QFETCH(int, set);
    MyLabel* slider = labelAt(window.get(), {10, 10, 200, 14});
    slider->setControl(QAccessible::Slider, [] { return QStringLiteral("Level"); });
    int value = 20;
    // The order is value, lowest, highest. The setter below just records and leaves value at 20,
    // so the outcome is read from calls.
    slider->setValueSource([&] { return MyLabel::AccessValue{value, 10, 250}; });
    QList<int> calls;
    a11y::setValueSetter(slider, [&](int v) { calls << v; });
    window->show();
    QAccessibleValueInterface* iface =
        QAccessible::queryAccessibleInterface(slider)->valueInterface();
    QVERIFY(iface);

    iface->setCurrentValue(wanted);
    QCOMPARE(calls, set < 0 ? QList<int>{} : QList<int>{set});

    // A greyed control takes no value, nor one without a setter.
    calls.clear();
    bool available = false;
    slider->setAvailableSource([&] { return available; });
    // 50 lies within the range, so nothing but the greyed state can stop it.
    iface->setCurrentValue(50);
    QVERIFY(calls.isEmpty());
    MyLabel* other = labelAt(window.get(), {10, 40, 200, 14});
    other->setControl(QAccessible::Slider, [] { return QStringLiteral("Other"); });
    other->setValueSource([] { return MyLabel::AccessValue{5, 0, 9}; });
    // 7 lies within 0 to 9, so the missing setter is the one reason for nothing to happen. The
    // list belongs to the first slider, and staying empty shows that the request does not end up
    // there.
    QAccessible::queryAccessibleInterface(other)->valueInterface()->setCurrentValue(7);
    QVERIFY(calls.isEmpty());
}

void WidgetsAccessTest::fieldBelongsToTheNodeThatListsIt() {
    // A field in a frame that the tree leaves out, as the name dialog has it.
    auto* dialog = new QDialog(window.get());
    MyLabel* back = labelAt(dialog, {0, 0, 300, 200});
    MyLabel* title = labelAt(back, {10, 10, 100, 20}, "Title");
    MyLabel* frame = labelAt(back, {10, 50, 280, 32});
    auto* field = new MyTextBox(frame);
    field->setGeometry(2, 2, 276, 28);
    field->setAccessibleName(QStringLiteral("Enter Name"));
    dialog->resize(300, 200);
    dialog->show();

    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(top->role(), QAccessible::Dialog);
    // The two labels around the field have no text and no role and are left out, so the field,
    // three levels down, is listed directly under the dialog.
    QCOMPARE(a11y::nodesIn(dialog), (QList<QWidget*>{title, field}));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Enter Name"));
    // The widget parent of the field is the frame, but its accessible parent has to be the dialog,
    // where it stands at index 1 after the title. Walking up and walking down the tree must agree.
    QCOMPARE(iface->parent(), top);
    QCOMPARE(top->indexOfChild(iface), 1);
    QVERIFY(iface->state().editable && iface->state().focusable);

    // It reads and edits the text as a screen reader asks, within the field's own limit.
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(edit && text);
    edit->insertText(0, QStringLiteral("Wet race"));
    QCOMPARE(field->text(), QStringLiteral("Wet race"));
    // An end of -1 means the end of the text. The 99 below is cut to the 8 characters there are,
    // which from 4 on leaves "race".
    QCOMPARE(text->text(0, -1), QStringLiteral("Wet race"));
    QCOMPARE(text->text(4, 99), QStringLiteral("race"));
    QCOMPARE(text->characterCount(), 8);
    edit->replaceText(0, 3, QStringLiteral("Dry"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Dry race"));
    // The end is cut here too: of the 8 characters the first 3 stay.
    edit->deleteText(3, 100);
    QCOMPARE(field->text(), QStringLiteral("Dry"));
    // A negative position does not drop the insertion. The 3 characters present and the 23 new
    // ones would make 26, of which the field keeps kMaxLength.
    edit->insertText(-5, QStringLiteral("A very long name indeed"));
    QCOMPARE(field->text().size(), MyTextBox::kMaxLength);
    text->setSelection(0, 1, 3);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    // Both ends go into a QPoint so that one compare covers the pair.
    QCOMPARE(QPoint(start, end), QPoint(1, 3));
    // Placing the cursor has to drop the selection made above, as in an ordinary text field.
    text->setCursorPosition(2);
    QCOMPARE(text->cursorPosition(), 2);
    QCOMPARE(text->selectionCount(), 0);
    QVERIFY(!text->characterRect(0).isEmpty());
    // Both calls use the same coordinates, so the centre of a character's rectangle leads back to
    // its index.
    QCOMPARE(text->offsetAtPoint(text->characterRect(0).center()), 0);
}

void WidgetsAccessTest::drawnDialogIsNamedByItsTitle() {
    auto* dialog = new QDialog(window.get());
    // Asked for before its labels exist (as an event sent while it is built asks), it still
    // shows as a drawn window once shown.
    QVERIFY(QAccessible::queryAccessibleInterface(dialog));
    MyLabel* back = labelAt(dialog, {0, 0, 300, 200});
    labelAt(back, {10, 10, 100, 20}, " Firmware Update ");
    MyLabel* close = labelAt(back, {250, 10, 40, 28});
    close->setControl(QAccessible::PushButton, [] { return QStringLiteral("Close"); });
    dialog->resize(300, 200);
    dialog->show();
    // Qt keeps the interface it made for a widget and hands it out again, so the one created
    // before there were labels has to work out its name and children when asked, not when built.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(dialog);
    // The blanks around the title are stripped.
    QCOMPARE(top->text(QAccessible::Name), QStringLiteral("Firmware Update"));
    // The title and the close button; the label that holds them is not counted.
    QCOMPARE(top->childCount(), 2);
    // A name of its own comes first.
    dialog->setAccessibleName(QStringLiteral("Update"));
    // The interface was fetched before the name was set, so the name has to be looked up at the
    // time of the call.
    QCOMPARE(top->text(QAccessible::Name), QStringLiteral("Update"));
}

QTEST_MAIN(WidgetsAccessTest)
#include "widgets_access_test.moc"
