// The name dialog driven through its real widgets: typing, Enter, OK, the placeholder, the
// close button and dragging.

#include "gui/dialogs/save_as_form.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/paths.h"
#include "gui/widgets/access.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"

namespace fs = std::filesystem;

namespace {

// QTest's key clicks know ASCII only; other characters go in as the text of a key event.
void type(QWidget* w, const QString& text) {
    // Works on one UTF-16 code unit at a time. The Chinese names used here have one unit per
    // character, while a character outside the basic plane would arrive as two separate events.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace

// Each test gets a new dialog from init(), but the text field, the placeholder and savef are
// static members of Csave_as_form and outlive it. That is why init() and cleanup() both reset
// them. The tests read the outcome of an input from savef, from whether the dialog is still
// visible, and from the text left in the shared field.
class SaveAsFormTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void enterAcceptsAndLeavesItsLineBreak();
    void enterLeavesNoLineBreakWithoutRoomForBoth();
    void okAcceptsWithoutLineBreak();
    void refusals_data();
    void refusals();
    void placeholderTextsAreRefusedByOkOnly_data();
    void placeholderTextsAreRefusedByOkOnly();
    void typingAfterARefusalTurnsTheTextWhite();
    void placeholderComesAndGoesWithTheFocus();
    void closeButtonSwapsPicturesAndCancels();
    void dragsByItsBackground();
    void theFieldIsSharedByEveryDialog();
    void keyboardReachesEveryControlByName();
    void escapeCancelsAndOkTakesEnter();

  private:
    // Reads the static pointer on every call. init() builds a dialog before the first use.
    MyTextBox* field() const { return Csave_as_form::textbox; }
    // Whether the placeholder lies in front of the field.
    static bool placeholderInFront();
    // Takes an index into form_->l. Labels 3 and 4 both act as OK and light up together.
    void clickOk(int label = 3);

    // Scratch program directory of this process, holding the link to the pictures and the "files"
    // folder.
    fs::path dir_;
    std::unique_ptr<Csave_as_form> form_;
};

void SaveAsFormTest::initTestCase() {
    // The process id keeps test runs that go on side by side apart. Anything left by an earlier
    // process with the same id is removed first.
    dir_ = fs::temp_directory_path() /
           ("vorn-saveas-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* images = std::getenv("VORN_TEST_IMAGES");
    // A failure in initTestCase() makes QtTest skip every test, so none runs without its pictures.
    if (images == nullptr || !fs::exists(images)) QFAIL("the generated pictures are missing");
    // Being a link, it is all that remove_all() deletes at the end; the pictures it leads to stay.
    fs::create_directory_symlink(images, dir_ / "images");
    fs::create_directory(dir_ / "files");
    setProgramDir(dir_);
}

void SaveAsFormTest::cleanupTestCase() {
    // Reset before the deletion, so that the program directory does not name a path that is gone.
    setProgramDir({});
    fs::remove_all(dir_);
}

void SaveAsFormTest::init() {
    Csave_as_form::savef = false;
    form_ = std::make_unique<Csave_as_form>();
    // A refusal leaves the shared field red or grey, and a new dialog keeps that colour, so white
    // has to be restored by hand.
    field()->setTextColor(Qt::white);
    Csave_as_form::clearText();
    form_->show();
    // If the window is not exposed in time, init() fails and QtTest does not run the test body.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void SaveAsFormTest::cleanup() {
    form_.reset();
    Csave_as_form::clearText();
    Csave_as_form::savef = false;
}

// Qt stacks sibling widgets in the order of the parent's child list, so the later of the two is in
// front.
bool SaveAsFormTest::placeholderInFront() {
    const QObjectList& stack = Csave_as_form::basel->children();
    return stack.indexOf(Csave_as_form::noticel) > stack.indexOf(Csave_as_form::textbox);
}

// Checks between press and release that both labels show the pressed colour, whichever one was
// hit. A failed comparison returns only from this helper: the release is then not sent, and the
// calling test goes on.
void SaveAsFormTest::clickOk(int label) {
    QTest::mousePress(form_->l[label], Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(form_->l[3]->backColor(), QColor(249, 164, 0));
    QCOMPARE(form_->l[4]->backColor(), QColor(249, 164, 0));
    QTest::mouseRelease(form_->l[label], Qt::LeftButton, {}, QPoint(3, 3));
}

void SaveAsFormTest::enterAcceptsAndLeavesItsLineBreak() {
    QSignalSpy accepted(form_.get(), &QDialog::accepted);
    QTest::keyClicks(field(), "abc");
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(Csave_as_form::savef);
    QVERIFY(!form_->isVisible());
    QCOMPARE(Csave_as_form::text(), QString("abc\r\n"));
}

// The line break counts as two characters. Fifteen typed characters would make 17 with it, so it
// is left off; fourteen make 16 and keep it. The first half uses the keypad's Enter, the second
// Return.
void SaveAsFormTest::enterLeavesNoLineBreakWithoutRoomForBoth() {
    QTest::keyClicks(field(), QString(15, 'x'));
    QTest::keyClick(field(), Qt::Key_Enter);
    QVERIFY(Csave_as_form::savef);
    QCOMPARE(Csave_as_form::text(), QString(15, 'x'));

    // The first dialog has closed itself. Its fifteen characters are still in the shared field
    // until clearText() removes them.
    form_ = std::make_unique<Csave_as_form>();
    Csave_as_form::clearText();
    form_->show();
    QTest::keyClicks(field(), QString(14, 'y'));
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(Csave_as_form::text(), QString(14, 'y') + "\r\n");
}

// Clicks label 4, while the other tests use the default 3, so both halves of OK are covered.
void SaveAsFormTest::okAcceptsWithoutLineBreak() {
    QTest::keyClicks(field(), "abc");
    clickOk(4);
    QVERIFY(Csave_as_form::savef);
    QVERIFY(!form_->isVisible());
    QCOMPARE(form_->result(), int(QDialog::Accepted));
    QCOMPARE(Csave_as_form::text(), QString("abc"));
    QCOMPARE(form_->l[3]->backColor(), QColor(255, 184, 0));
}

void SaveAsFormTest::refusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("fileInTheWay");  // a file where the car's folder should be
    // Seven names, each tried by Enter and by OK, give 14 rows.
    for (const bool byEnter : {true, false}) {
        const char* how = byEnter ? ", Enter" : ", OK";
        const auto row = [&](const char* label, const QString& typed, bool blocked = false) {
            QTest::newRow((std::string(label) + how).c_str()) << typed << byEnter << blocked;
        };
        row("empty", QString());
        row("reserved", QStringLiteral("默认设置"));
        // Names that cannot be a file of their own in the car's folder.
        row("slash", QStringLiteral("a/b"));
        row("backslash", QStringLiteral("a\\b"));
        row("hidden", QStringLiteral(".hidden"));
        row("dot dot", QStringLiteral(".."));
        // Nothing is wrong with this name itself. The row is refused because refusals() puts a
        // plain file where the folder is expected.
        row("folder not writable", QStringLiteral("race"), true);
    }
}

void SaveAsFormTest::refusals() {
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(bool, fileInTheWay);
    const fs::path blocker = dir_ / "files" / "blocker";
    if (fileInTheWay) {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        QVERIFY(f != nullptr);
        std::fclose(f);
        form_->setFolder(blocker);
    } else {
        // Only "files" exists on disk; the test does not create this subfolder.
        form_->setFolder(dir_ / "files" / "Touring Coupe");
    }
    type(field(), typed);
    // Makes sure the whole name arrived, so that the refusal below is about this name and not a
    // shortened one.
    QCOMPARE(field()->text(), typed);
    if (byEnter)
        QTest::keyClick(field(), Qt::Key_Return);
    else
        clickOk();
    // Removed ahead of the checks, because a failing check returns at once and would leave the
    // file behind for later rows. Removing a file that does not exist is no error.
    fs::remove(blocker);
    QVERIFY(form_->isVisible());
    QVERIFY(!Csave_as_form::savef);
    // The refusal message replaces what was typed, in the field itself.
    QCOMPARE(Csave_as_form::text(), QStringLiteral("非法输入"));
    QCOMPARE(field()->textColor(), QColor(Qt::red));
    QVERIFY(!placeholderInFront());
}

void SaveAsFormTest::placeholderTextsAreRefusedByOkOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("English") << QStringLiteral("Enter Name");
    QTest::newRow("Chinese") << QStringLiteral("请输入自定义名称");
}

// OK and Enter differ here. OK keeps the dialog open and turns the text grey without replacing it,
// whereas Enter afterwards accepts the very same text.
void SaveAsFormTest::placeholderTextsAreRefusedByOkOnly() {
    QFETCH(QString, typed);
    type(field(), typed);
    clickOk();
    QVERIFY(form_->isVisible());
    QVERIFY(!Csave_as_form::savef);
    QCOMPARE(field()->textColor(), QColor(96, 96, 96));
    QCOMPARE(field()->text(), typed);

    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(Csave_as_form::savef);
    QVERIFY(!form_->isVisible());
    // Compares only the beginning, since Enter may have added its line break.
    QVERIFY(Csave_as_form::text().startsWith(typed));
}

void SaveAsFormTest::typingAfterARefusalTurnsTheTextWhite() {
    // The field is empty at this point, so OK refuses and writes its message there in red.
    clickOk();
    QCOMPARE(field()->textColor(), QColor(Qt::red));
    field()->setFocus();
    // With the whole message selected, the typed letter replaces it instead of being added to it.
    field()->selectAll();
    QTest::keyClicks(field(), "n");
    QCOMPARE(field()->textColor(), QColor(Qt::white));
    QCOMPARE(field()->text(), QString("n"));
}

void SaveAsFormTest::placeholderComesAndGoesWithTheFocus() {
    QVERIFY(placeholderInFront());
    QCOMPARE(Csave_as_form::noticel->text(), QString("Enter Name"));
    // The click goes to the placeholder, as it covers the field. It has to hand over both the
    // front place and the focus.
    QTest::mouseClick(Csave_as_form::noticel, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!placeholderInFront());
    QVERIFY(field()->hasFocus());

    // Empty and without the focus: the placeholder shows again.
    form_->l[1]->setFocus();
    QVERIFY(placeholderInFront());

    // Typing brings the field forward even when it got the focus some other way.
    field()->setFocus();
    QTest::keyClicks(field(), "ab");
    QVERIFY(!placeholderInFront());
    // Now the field holds "ab", so losing the focus must not bring the placeholder back.
    form_->l[1]->setFocus();
    QVERIFY(!placeholderInFront());
}

void SaveAsFormTest::closeButtonSwapsPicturesAndCancels() {
    MyLabel* close = form_->l[2];
    const auto picture = [](const char* name) { return loadPicture(name).toImage(); };
    // Two null images compare equal, so a picture that failed to load would let the comparisons
    // below pass.
    QVERIFY(!picture("close_normal.png").isNull());
    QCOMPARE(close->picture().toImage(), picture("close_normal.png"));
    // Hovering is played by calling the handlers directly, with no event object.
    form_->OnCloseEnter(close, nullptr);
    QCOMPARE(close->picture().toImage(), picture("close_enter.png"));
    form_->OnCloseLeave(close, nullptr);
    QCOMPARE(close->picture().toImage(), picture("close_normal.png"));

    QSignalSpy rejected(form_.get(), &QDialog::rejected);
    // An acceptable name is typed first, so savef can stay false only because the dialog was
    // cancelled.
    QTest::keyClicks(field(), "abc");
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(close->picture().toImage(), picture("close_pressed.png"));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(close->picture().toImage(), picture("close_normal.png"));
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!form_->isVisible());
    QVERIFY(!Csave_as_form::savef);
}

void SaveAsFormTest::dragsByItsBackground() {
    MyLabel* background = form_->l[0];
    const QPoint grab(50, 40);
    QTest::mousePress(background, Qt::LeftButton, {}, grab);
    const QPoint pointer(400, 300);
    // Built by hand so that the local and global positions can be set apart: the local one stays
    // at the grab point while the global one moves to (400, 300). The window should end at (349,
    // 259), which is the pointer less the grab point and one more pixel each way.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab), QPointF(pointer), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(background, &move);
    QCOMPARE(form_->pos(), pointer - grab - QPoint(1, 1));

    QTest::mouseRelease(background, Qt::LeftButton, {}, grab);
    // The same kind of move with no button held, after the release, must leave the window where it
    // is.
    QMouseEvent after(QEvent::MouseMove, QPointF(grab), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                      {});
    QApplication::sendEvent(background, &after);
    QCOMPARE(form_->pos(), pointer - grab - QPoint(1, 1));
}

void SaveAsFormTest::theFieldIsSharedByEveryDialog() {
    MyTextBox* first = field();
    clickOk();  // refused: red
    // The new dialog is built before the assignment destroys the old one. The field therefore has
    // to move to the new dialog and survive the destruction of the old.
    form_ = std::make_unique<Csave_as_form>();
    QCOMPARE(field(), first);
    QCOMPARE(Csave_as_form::basel->parentWidget(), form_->l[0]);
    QCOMPARE(Csave_as_form::basel->pos(), QPoint(15, 85));
    QCOMPARE(field()->textColor(), QColor(Qt::red));
    QVERIFY(placeholderInFront());
    // The field answers the new dialog only: Enter closes it, not the one that went.
    form_->show();
    QTest::keyClicks(field(), "x");
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(Csave_as_form::savef);
    QVERIFY(!form_->isVisible());
}

void SaveAsFormTest::keyboardReachesEveryControlByName() {
    // focusWidget() gives null while no window of the application is active, so the checks have to
    // wait for activation.
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The field has the keys from the start, and Tab goes round in reading order.
    QCOMPARE(QApplication::focusWidget(), field());
    const QList<QWidget*> chain = a11y::focusChain(form_.get());
    // Three stops only: l[1] can be given the focus by code, as another test does, but Tab does
    // not reach it.
    QCOMPARE(chain, (QList<QWidget*>{form_->l[2], field(), form_->l[3]}));
    QTest::keyClick(field(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->l[3]);
    QTest::keyClick(form_->l[3], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->l[2]);
    // Going backwards from the first stop wraps round to the last.
    QTest::keyClick(form_->l[2], Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form_->l[3]);
    QVERIFY(field()->toPlainText().isEmpty());  // no tab typed into the name

    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(form_.get());
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QStringList seen;
    for (int i = 0; i < dialog->childCount(); ++i) {
        QAccessibleInterface* child = dialog->child(i);
        QVERIFY(!child->text(QAccessible::Name).isEmpty());
        seen << QString::number(child->role()) + ' ' + child->text(QAccessible::Name);
    }
    // Compares the full list, so an extra, missing or reordered child fails. OK appears once
    // although two labels act for it.
    QCOMPARE(seen,
             (QStringList{QString::number(QAccessible::StaticText) + " Create a New Configuration",
                          QString::number(QAccessible::PushButton) + " Close",
                          QString::number(QAccessible::EditableText) + " Enter Name",
                          QString::number(QAccessible::PushButton) + " OK"}));
}

void SaveAsFormTest::escapeCancelsAndOkTakesEnter() {
    QSignalSpy rejected(form_.get(), &QDialog::rejected);
    QTest::keyClicks(field(), "abc");
    // Escape is sent to the OK label rather than the field, and must still cancel the dialog.
    form_->l[3]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_->l[3], Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!Csave_as_form::savef);

    // The text is not cleared between the two dialogs, so the "abc" typed into the cancelled one
    // is what OK accepts here.
    form_ = std::make_unique<Csave_as_form>();
    form_->show();
    QSignalSpy accepted(form_.get(), &QDialog::accepted);
    form_->l[3]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_->l[3], Qt::Key_Space);
    // OK's own click: the name as typed, with no line break added.
    QCOMPARE(accepted.count(), 1);
    QVERIFY(Csave_as_form::savef);
    QCOMPARE(Csave_as_form::text(), QString("abc"));
}

QTEST_MAIN(SaveAsFormTest)
#include "save_as_form_test.moc"
