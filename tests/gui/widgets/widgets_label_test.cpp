// Mouse input goes through the window, as real input does: grabs, enter and leave.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

#include "core/base/paths.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"
#include "gui/widgets/painters.h"
#include "gui/widgets/picture_map.h"
#include "gui/widgets/transparent.h"
#include "scratch_program_dir.h"

namespace {

// QTest::keyClicks only takes Latin-1; this types any text, one key event per character.
void typeText(QWidget* widget, const QString& text) {
    // The key code stays 0, so a widget learns the character from the event's text alone.
    // sendEvent delivers at once, so the text has been handled when the loop ends. The loop goes
    // by QChar: a character outside the basic plane would arrive as two events, one for each
    // surrogate half.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Whether the process maps the file at path at all.
bool mapped(const QString& path) {
    // Linux lists the process's mappings in this file. The path is searched as plain bytes, in the
    // encoding Qt uses for file names. If the list can't be opened the answer is false, the same
    // as for a file that is not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

}  // namespace

// Tests of the label, the text box, the fonts, picture loading and the window shape. Qt Test runs
// the private slots in order of declaration, with init() and cleanup() around each of them, and
// again for each row of a _data slot, so no test sees the widgets of another.
class WidgetsLabelTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickTakesTheFocusBeforeTheReleaseHandlerRuns();
    void manualHideKeepsTheFocus();
    void pointerSignalsCarryTheSender();
    void wheelGoesToTheParentUnlessConnected();
    void paintsColourThenStretchedPictureThenText();
    void missingPictureDrawsNothing();
    void aPaintedPictureIsReadForEachPaintAndNotHeld();
    void nameCarriesTheNumber();

    void textBoxDefaults();
    void textBoxHoldsSixteenCharacters_data();
    void textBoxHoldsSixteenCharacters();
    void textBoxKeyHandlerSeesTheTextBeforeTheKey();

    void fontsArePixelSizedNotoSansCjk_data();
    void fontsArePixelSizedNotoSansCjk();
    void transparentKeysTheWindowBackground();
    void transparentShapeFollowsShownChildren();

  private:
    // Owns both labels through Qt's parent link. a_ and b_ are plain pointers into it: they dangle
    // after cleanup() until the next init() sets them again.
    std::unique_ptr<QWidget> window_;
    MyLabel* a_ = nullptr;
    MyLabel* b_ = nullptr;
};

void WidgetsLabelTest::initTestCase() {
    // The signals hand over the event itself; spies need the pointer types registered.
    qRegisterMetaType<QMouseEvent*>();
    qRegisterMetaType<QEnterEvent*>();
    // A spy keeps just the pointer, so an event must not be read back from it after the signal has
    // returned. The tests read the sender from a spy and look into events inside connected
    // handlers.
    qRegisterMetaType<QEvent*>();
}

// The labels cover x 10 to 89 and x 110 to 189, both at y 10 to 49, which leaves (250, 150) as
// bare window for moves and releases outside. They are made before show(), so they appear together
// with the window.
void WidgetsLabelTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(300, 200);
    a_ = new MyLabel(window_.get());
    a_->setGeometry(10, 10, 80, 40);
    b_ = new MyLabel(window_.get());
    b_->setGeometry(110, 10, 80, 40);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    // hasFocus() is true only in the active window, so without this wait the focus checks could
    // fail for reasons that have nothing to do with the label.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// Also deletes whatever a test has parented to the window or its labels, such as a text box or a
// nested label, and with them their connections.
void WidgetsLabelTest::cleanup() { window_.reset(); }

void WidgetsLabelTest::clickTakesTheFocusBeforeTheReleaseHandlerRuns() {
    QWidget* focusInHandler = nullptr;
    // Records the focus while the signal is being delivered. A look after the click could not tell
    // whether the focus moved before or after the handler ran.
    connect(b_, &MyLabel::mouseReleased, this,
            [&](MyLabel*, QMouseEvent*) { focusInHandler = QApplication::focusWidget(); });
    // Gives the focus to the other label first, so the second click has to move it. A label that
    // took it too late would leave a_ in focusInHandler.
    QTest::mouseClick(a_, Qt::LeftButton);
    QTRY_VERIFY(a_->hasFocus());
    QTest::mouseClick(b_, Qt::LeftButton);
    QTRY_VERIFY(b_->hasFocus());
    QCOMPARE(focusInHandler, b_);
}

void WidgetsLabelTest::manualHideKeepsTheFocus() {
    b_->setObjectName(MyLabel::kManualHide);
    QSignalSpy released(b_, &MyLabel::mouseReleased);
    QTest::mouseClick(a_, Qt::LeftButton);
    QTRY_VERIFY(a_->hasFocus());
    QTest::mouseClick(b_, Qt::LeftButton);
    // The release did arrive, so a_ keeps the focus because of b_'s name and not because the click
    // got lost.
    QCOMPARE(released.count(), 1);
    QVERIFY(a_->hasFocus());
}

void WidgetsLabelTest::pointerSignalsCarryTheSender() {
    QSignalSpy pressed(a_, &MyLabel::mousePressed);
    QSignalSpy moved(a_, &MyLabel::mouseMoved);
    QSignalSpy released(a_, &MyLabel::mouseReleased);
    QSignalSpy entered(a_, &MyLabel::mouseEntered);
    QSignalSpy left(a_, &MyLabel::mouseLeft);

    // Parks the pointer on bare window first, so that the next move really crosses into the label
    // and gives exactly one enter.
    QTest::mouseMove(window_.get(), QPoint(250, 150));
    QTest::mouseMove(a_, QPoint(5, 5));
    QTRY_COMPARE(entered.count(), 1);
    QTest::mousePress(a_, Qt::LeftButton, {}, QPoint(5, 5));
    // The press grabs the pointer: moves outside the label still come to it.
    QTest::mouseMove(window_.get(), QPoint(250, 150));
    // Sent to the window at a point outside the label, yet it reaches a_ through the grab. Qt
    // holds back the leave while the button is down, so the leave is checked after the release.
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(250, 150));
    QTRY_COMPARE(released.count(), 1);
    QTRY_COMPARE(left.count(), 1);

    QCOMPARE(pressed.count(), 1);
    QVERIFY(moved.count() >= 1);
    // The sender is argument 0 in all five signals. first() needs a non-empty spy, which the
    // counts above have made sure of.
    for (QSignalSpy* spy : {&pressed, &moved, &released, &entered, &left})
        QCOMPARE(spy->first().at(0).value<MyLabel*>(), a_);
    // Released outside: no click, so no focus.
    QVERIFY(!a_->hasFocus());
}

// Sends the same wheel turn twice to a label nested in a_. Unconnected, the child lets it pass to
// its parent; once its own signal has a receiver, the turn ends there and the parent's count stays
// at 1.
void WidgetsLabelTest::wheelGoesToTheParentUnlessConnected() {
    auto* child = new MyLabel(a_);
    child->setGeometry(0, 0, 20, 20);
    child->show();
    int parentTurns = 0;
    int childTurns = 0;
    connect(a_, &MyLabel::wheelTurned, this, [&](MyLabel* s, QWheelEvent* e) {
        QCOMPARE(s, a_);
        QCOMPARE(e->angleDelta().y(), -120);
        ++parentTurns;
    });
    const auto turn = [&] {
        // One notch towards the user: wheel angles come in eighths of a degree, and -120 is 15
        // degrees. The event is built anew for each turn, so the accepted state of the first can't
        // leak into the second.
        QWheelEvent wheel(QPointF(5, 5), child->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(child, &wheel);
    };
    turn();
    QCOMPARE(parentTurns, 1);
    connect(child, &MyLabel::wheelTurned, this, [&](MyLabel*, QWheelEvent*) { ++childTurns; });
    turn();
    QCOMPARE(childTurns, 1);
    QCOMPARE(parentTurns, 1);
}

void WidgetsLabelTest::paintsColourThenStretchedPictureThenText() {
    MyLabel label;
    label.resize(40, 20);
    label.setBackColor(QColor(0, 0, 255));
    // A 10 x 10 red square with a transparent right half, stretched over the whole label.
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 5; ++x) picture.setPixelColor(x, y, Qt::red);
    }
    label.setPicture(picture);
    QImage shot(label.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the image with the palette's
    // background, so the pixels come from the label's own painting.
    label.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The stretch makes each picture pixel 4 wide and 2 high, so red covers x 0 to 19. Row 18 lies
    // beyond the picture's own 10 rows and is red only if the height was stretched too. At x = 37
    // the picture is transparent and the back colour shows through.
    QCOMPARE(shot.pixelColor(2, 18), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(37, 18), QColor(0, 0, 255));

    // Takes away the picture and the colour, so that any ink found below must be text.
    label.setPicture(QPixmap());
    label.setBackColor(Qt::transparent);
    label.setFont(vornFont(VornFace::Medium, 16));
    label.setText(QStringLiteral("W"));
    // Comes after the font and the text, since the fitted size depends on both.
    label.fitToText();
    QCOMPARE(label.size(), label.textSize());
    QVERIFY(label.width() > 8 && label.height() > 15);
    shot = QImage(label.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    label.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // White text from the top-left corner: ink in the upper-left quarter.
    int ink = 0;
    for (int y = 0; y < shot.height() / 2 + 2; ++y) {
        for (int x = 0; x < shot.width() / 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Faint edge pixels are left out: their colour is rounded too coarsely in
            // premultiplied storage to be compared with white.
            if (c.alpha() > 128) {
                QVERIFY(c.red() > 200 && c.green() > 200 && c.blue() > 200);
                ++ink;
            }
        }
    }
    // Without this the test would pass on an empty image, where the colour check above is never
    // reached.
    QVERIFY(ink > 0);
}

void WidgetsLabelTest::missingPictureDrawsNothing() {
    setProgramDir(QDir::tempPath().toStdString() + "/vorn-widgets-no-such-dir");
    const QPixmap missing = loadPicture("no_such_picture.png");
    // Put back before the first check: a failing QVERIFY returns from the test at once and would
    // leave the directory set for the tests that follow.
    setProgramDir({});
    QVERIFY(missing.isNull());
    MyLabel label;
    label.resize(30, 30);
    label.setPicture(missing);
    QImage shot(label.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    label.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) QCOMPARE(shot.pixelColor(x, y).alpha(), 0);
    }
}

void WidgetsLabelTest::aPaintedPictureIsReadForEachPaintAndNotHeld() {
    const ScratchProgramDir dir;
    QVERIFY(dir.valid());
    QImage picture(a_->size(), QImage::Format_ARGB32_Premultiplied);
    // Gives every pixel its own colour, so a shift or a stretch can't go unnoticed. At 80 x 40 the
    // largest values are 3 * 79 = 237 and 5 * 39 = 195, which fit a colour channel without
    // wrapping.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(3 * x, 5 * y, 90));
    }
    const QString png = QString::fromStdString(imagesPath("ground.png").string());
    QVERIFY(picture.save(png, "PNG"));
    QVERIFY(writeMappedPicture(picture, png));

    // Painted through the label and compared pixel by pixel. The conversion matters because QImage
    // treats images of different formats as unequal. The picture has the label's size, so no
    // scaling blurs the result.
    const auto shows = [&picture](MyLabel* label) {
        return label->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
               picture;
    };
    a_->setPaintedPictureFile("ground.png");
    QVERIFY(a_->hasPicture());
    QVERIFY(shows(a_));
    QVERIFY(shows(a_));  // and again, from a new mapping
    // Let go after each paint: the window keeps what was painted.
    QVERIFY(a_->picture().isNull());
    // A null picture() alone would not show that the file was released, so the process's own list
    // of mappings is asked as well.
    QVERIFY(!mapped(mappedPicturePath(png)));

    // Without a decoded copy the PNG is decoded once, and held.
    QVERIFY(QFile::remove(mappedPicturePath(png)));
    // b_ has the same size as a_, so the same picture serves for the comparison. This time the
    // picture stays in the label after the paint.
    b_->setPaintedPictureFile("ground.png");
    QVERIFY(shows(b_));
    QVERIFY(!b_->picture().isNull());
}

// The number lives in the object name. Giving the label a name that is no number, such as
// kManualHide, therefore loses the number, and number() answers -1.
void WidgetsLabelTest::nameCarriesTheNumber() {
    a_->setNumber(17);
    QCOMPARE(a_->objectName(), QStringLiteral("17"));
    QCOMPARE(a_->number(), 17);
    a_->setObjectName(MyLabel::kManualHide);
    QCOMPARE(a_->number(), -1);
}

void WidgetsLabelTest::textBoxDefaults() {
    MyTextBox box;
    QCOMPARE(box.frameShape(), QFrame::NoFrame);
    QCOMPARE(box.palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(box.font().pixelSize(), 12);
    QCOMPARE(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(box.textColor() != QColor(Qt::black));
}

void WidgetsLabelTest::textBoxHoldsSixteenCharacters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("short") << "Rain setup"
                           << "Rain setup";
    QTest::newRow("exactly sixteen") << "abcdefghijklmnop"
                                     << "abcdefghijklmnop";
    QTest::newRow("twenty") << "abcdefghijklmnopqrst"
                            << "abcdefghijklmnop";
    // Eighteen characters of three UTF-8 bytes each, cut to sixteen: the limit counts characters,
    // not bytes.
    QTest::newRow("wide characters") << QString::fromUtf8("默认设置默认设置默认设置默认设置默认")
                                     << QString::fromUtf8("默认设置默认设置默认设置默认设置");
}

void WidgetsLabelTest::textBoxHoldsSixteenCharacters() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto* box = new MyTextBox(window_.get());
    box->setGeometry(10, 80, 296, 28);
    box->show();
    box->setFocus();
    typeText(box, typed);
    QCOMPARE(box->text(), kept);

    // Pasted or set by code: the same limit, cut from the insertion.
    box->setText(typed + typed);
    // "Rain setup" doubled has 20 characters and is cut to 16. The minimum would matter for a row
    // with fewer than 8 characters.
    QCOMPARE(box->text().size(), std::min<qsizetype>(16, 2 * typed.size()));
    box->setText(QStringLiteral("0123456789abcdef"));
    box->moveCursor(QTextCursor::Start);
    // The box is full and the cursor stands at the start. The new text is dropped whole; it does
    // not push "ef" out at the end.
    box->insertPlainText(QStringLiteral("XY"));
    QCOMPARE(box->text(), QStringLiteral("0123456789abcdef"));
}

void WidgetsLabelTest::textBoxKeyHandlerSeesTheTextBeforeTheKey() {
    auto* box = new MyTextBox(window_.get());
    box->setGeometry(10, 80, 296, 28);
    box->show();
    box->setFocus();
    QString seen;
    bool swallow = false;
    // keyTyped comes for the letters too, so the handler picks out Return. It runs before the box
    // acts on the key, which lets it read the old text and, through markKeyHandled(), keep the key
    // from being typed.
    connect(box, &MyTextBox::keyTyped, this, [&](MyTextBox* s, QKeyEvent* e) {
        if (e->key() == Qt::Key_Return) {
            seen = s->text();
            if (swallow) s->markKeyHandled();
        }
    });
    QTest::keyClicks(box, QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(seen, QStringLiteral("abc"));
    QCOMPARE(box->text(), QStringLiteral("abc\n"));  // multi-line
    swallow = true;
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("abc\n"));
}

void WidgetsLabelTest::fontsArePixelSizedNotoSansCjk_data() {
    QTest::addColumn<int>("face");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("pixels");
    // Points become pixels at 96 to the inch, a factor of 96 / 72: 9 gives 12, 10.5 gives 14 and
    // 12 gives 16.
    QTest::newRow("normal 9") << int(VornFace::Normal) << 9.0 << 12;
    QTest::newRow("medium 9") << int(VornFace::Medium) << 9.0 << 12;
    QTest::newRow("medium 10.5") << int(VornFace::Medium) << 10.5 << 14;
    QTest::newRow("normal 12") << int(VornFace::Normal) << 12.0 << 16;
}

void WidgetsLabelTest::fontsArePixelSizedNotoSansCjk() {
    QFETCH(int, face);
    QFETCH(double, points);
    QFETCH(int, pixels);
    const QFont font = vornFont(static_cast<VornFace>(face), points);
    QCOMPARE(font.pixelSize(), pixels);
    // Medium where that face is installed, else the Regular face that would draw it.
    const bool mediumInstalled = QFontDatabase::styles(QStringLiteral("Noto Sans CJK SC"))
                                     .contains(QStringLiteral("Medium"));
    QCOMPARE(font.weight(),
             face == int(VornFace::Medium) && mediumInstalled ? QFont::Medium : QFont::Normal);
    // QFont holds what was asked for, while QFontInfo tells what the system found. A missing
    // family is reported by name here, before the size check could fail in a less telling way.
    if (!QFontInfo(font).family().contains(QLatin1String("Noto Sans CJK")))
        QFAIL("Noto Sans CJK SC is not installed");
    QCOMPARE(QFontInfo(font).pixelSize(), pixels);

    installVornFonts();
    QCOMPARE(QApplication::font().pixelSize(), 12);
    // Must follow installVornFonts(): after it, a font asked for by this other family name
    // resolves to Noto Sans CJK.
    const QFont byName(QStringLiteral("Source Han Sans SC Normal"));
    QVERIFY(QFontInfo(byName).family().contains(QLatin1String("Noto Sans CJK")));
}

// Offscreen: translucent, as with a compositing manager (the X11 case: window_shape_test).
void WidgetsLabelTest::transparentKeysTheWindowBackground() {
    QWidget form;
    Transparent(&form, 10);
    QVERIFY(form.testAttribute(Qt::WA_TranslucentBackground));
    // With auto fill on, Qt would paint the palette's window colour over the translucent
    // background.
    QVERIFY(!form.autoFillBackground());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(97, 89, 96));
}

// The mask is the union of the shown direct children, cut to the window. It is checked straight
// after each show, move, hide or delete, without running the event loop, so it has to be updated
// at once.
void WidgetsLabelTest::transparentShapeFollowsShownChildren() {
    QWidget form;
    form.resize(300, 200);
    Transparent(&form, 10);
    auto* surface = new QWidget(&form);
    surface->setGeometry(0, 0, 300, 120);
    auto* list = new QWidget(&form);
    list->setGeometry(50, 100, 80, 90);
    // An explicit hide lasts through form.show(), so the list stays out of the first mask.
    list->hide();
    auto* deep = new QWidget(surface);  // inside the surface: clipped by it, no part of the shape
    deep->setGeometry(0, 110, 10, 10);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.mask(), QRegion(0, 0, 300, 120));

    list->show();
    QCOMPARE(form.mask(), QRegion(0, 0, 300, 120) + QRegion(50, 100, 80, 90));
    list->move(250, 150);  // half outside the window: only the part inside counts
    // The list is 80 x 90 at (250, 150) in a window of 300 x 200, which leaves 50 x 50 of it
    // inside.
    QCOMPARE(form.mask(), QRegion(0, 0, 300, 120) + QRegion(250, 150, 50, 50));
    list->hide();
    QCOMPARE(form.mask(), QRegion(0, 0, 300, 120));

    // A child that covers the window whole leaves it without a shape of its own.
    surface->resize(300, 200);
    QVERIFY(form.mask().isEmpty());
    // Takes deep with it and leaves just the hidden list. With no shown child the mask is empty
    // again, which for Qt means a window that is not cut at all.
    delete surface;
    QVERIFY(form.mask().isEmpty());
}

// Builds main() with a QApplication, which widgets need. The .moc file is included after it
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(WidgetsLabelTest)
#include "widgets_label_test.moc"
