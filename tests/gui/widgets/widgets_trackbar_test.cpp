// Mouse input goes through the window, as real input does: grabs, enter and leave.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

#include "gui/widgets/my_label.h"
#include "gui/widgets/trackbar.h"

// Checks a Ctrackbar in a shown window: where its parts stand, how a value becomes a knob
// position, and how drags and steps change the value. Each test, and each data row, gets a new
// window from init() and then calls build() for a slider with its own range, its knob's moves
// wired to OnSliderMove(). moves_ counts the moves that OnSliderMove() answered with true. A knob
// 14 wide on a track 277 wide has its left edge between 0 and 263, and the expected positions
// follow from that.
class WidgetsTrackbarTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void buildsTheGeometry();
    void updatePlacesKnobAndFill_data();
    void updatePlacesKnobAndFill();
    void knobIsPaintedAtBothEnds();
    void dragSetsTheValue_data();
    void dragSetsTheValue();
    void releaseOnEitherKnobEndsTheDrag();
    void stepsStopAtTheEnds();

  private:
    void build(int min, int max);

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ctrackbar> slider_;
    int moves_ = 0;
};

void WidgetsTrackbarTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(520, 60);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    // When this check fails, Qt Test does not run the test function, so no mouse input is sent to
    // a window that is not active.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    moves_ = 0;
}

void WidgetsTrackbarTest::cleanup() {
    // The slider goes first, while the window it was given as parent still exists.
    slider_.reset();
    window_.reset();
}

// As the brightness panel does it: the owner wires the knob's moves to the drag arithmetic.
void WidgetsTrackbarTest::build(int min, int max) {
    slider_ = std::make_unique<Ctrackbar>();
    slider_->parent = window_.get();
    slider_->location = QPoint(20, 15);
    slider_->min = min;
    slider_->max = max;
    slider_->value = min;
    // The range, place and value are filled in before Set(), and the signal is connected after it,
    // on the knob the slider then holds.
    slider_->Set();
    connect(slider_->back_slider, &MyLabel::mouseMoved, this, [this](MyLabel* s, QMouseEvent* e) {
        if (slider_->OnSliderMove(s, e)) ++moves_;
    });
}

void WidgetsTrackbarTest::buildsTheGeometry() {
    build(10, 255);
    QCOMPARE(slider_->base->geometry(), QRect(20, 15, 345, 30));
    QCOMPARE(slider_->minus->geometry(), QRect(7, 6, 18, 18));
    QCOMPARE(slider_->add->geometry(), QRect(319, 5, 18, 18));
    QCOMPARE(slider_->back_container->geometry(), QRect(32, 8, 277, 14));
    QCOMPARE(slider_->back_slider->size(), QSize(14, 14));
    QCOMPARE(slider_->fore_container->pos(), QPoint(0, 0));
    QCOMPARE(slider_->fore_container->height(), 14);
    QCOMPARE(slider_->fore_bar->geometry(), QRect(0, 0, 277, 14));
    QCOMPARE(slider_->fore_slider->size(), QSize(14, 14));
    // The window was already shown in init(), and Qt does not show children added later by itself,
    // so the slider has to show its own frame.
    QVERIFY(slider_->base->isVisible());
    QVERIFY(!slider_->mouse_down);
}

void WidgetsTrackbarTest::updatePlacesKnobAndFill_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("knob");
    QTest::addColumn<int>("fill");
    QTest::newRow("at min") << 0 << 100 << 0 << 0 << 7;
    QTest::newRow("at max") << 0 << 100 << 100 << 263 << 270;
    QTest::newRow("brightness min") << 10 << 255 << 10 << 0 << 7;
    QTest::newRow("brightness max") << 10 << 255 << 255 << 263 << 270;
    // The position is cut to a whole pixel: (132 - 10) * 263 / 245 = 130.97 gives 130. The fill
    // ends at the middle of the knob, 130 + 7 = 137.
    QTest::newRow("brightness 132") << 10 << 255 << 132 << 130 << 137;
    QTest::newRow("below min from the hub") << 10 << 255 << 3 << 0 << 7;
    QTest::newRow("above max") << 10 << 255 << 300 << 263 << 270;
    // With min equal to max there is no span to divide by, and the knob rests at the start.
    QTest::newRow("empty range") << 50 << 50 << 50 << 0 << 7;
}

void WidgetsTrackbarTest::updatePlacesKnobAndFill() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, knob);
    QFETCH(int, fill);
    build(min, max);
    slider_->value = value;
    slider_->Update();
    // Only the drawn position is held to the track: a value of 3 or 300 in a range of 10 to 255
    // stays as it was set.
    QCOMPARE(slider_->value, value);
    QCOMPARE(slider_->back_slider->x(), knob);
    QCOMPARE(slider_->fore_slider->x(), knob);
    QCOMPARE(slider_->fore_slider->y(), slider_->back_slider->y());
    QCOMPARE(slider_->fore_container->width(), fill);
}

void WidgetsTrackbarTest::knobIsPaintedAtBothEnds() {
    build(10, 255);
    for (const int value : {10, 255}) {
        slider_->value = value;
        slider_->Update();
        const QImage shot = slider_->base->grab().toImage();
        // The white knob's centre, in frame coordinates.
        const int centre = 32 + slider_->back_slider->x() + 7;
        const QColor knob = shot.pixelColor(centre, 8 + 7);
        QVERIFY2(knob.red() > 240 && knob.green() > 240 && knob.blue() > 240,
                 qPrintable(QString::number(value)));
        // The black rim at the knob's left edge.
        QVERIFY(shot.pixelColor(centre - 7, 15).lightness() < 100);
    }
}

void WidgetsTrackbarTest::dragSetsTheValue_data() {
    QTest::addColumn<int>("pointerInTrack");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("knob");
    // Grabbed 7 pixels into the knob, so the knob's left is the pointer's x less 7.
    QTest::newRow("x = 131") << 138 << 132 << 130;
    QTest::newRow("x = 100") << 107 << 103 << 99;
    QTest::newRow("track start") << 7 << 10 << 0;
    QTest::newRow("before the track") << -40 << 10 << 0;
    QTest::newRow("track end") << 270 << 255 << 263;
    QTest::newRow("past the track") << 400 << 255 << 263;
}

void WidgetsTrackbarTest::dragSetsTheValue() {
    QFETCH(int, pointerInTrack);
    QFETCH(int, value);
    QFETCH(int, knob);
    build(10, 255);
    // A value of 60 puts the knob at 53, away from the target of every row, so each row has to
    // move it.
    slider_->value = 60;
    slider_->Update();
    QTest::mousePress(slider_->back_slider, Qt::LeftButton, {}, QPoint(7, 7));
    QVERIFY(slider_->mouse_down);
    QCOMPARE(slider_->mouse_location_to_controller, QPoint(7, 7));
    // The position is given in the track's coordinates because the knob itself moves. The press
    // made the knob the mouse grabber, so it gets this move even where the pointer lies outside
    // the track.
    QTest::mouseMove(slider_->back_container, QPoint(pointerInTrack, 7));
    QCOMPARE(moves_, 1);
    QCOMPARE(slider_->value, value);
    QCOMPARE(slider_->back_slider->x(), knob);
    QCOMPARE(slider_->fore_container->width(), knob + 7);
    QTest::mouseRelease(slider_->back_container, Qt::LeftButton, {}, QPoint(pointerInTrack, 7));
    QVERIFY(!slider_->mouse_down);
}

void WidgetsTrackbarTest::releaseOnEitherKnobEndsTheDrag() {
    build(10, 255);
    slider_->value = 200;
    slider_->Update();
    for (MyLabel* knob : {slider_->back_slider, slider_->fore_slider}) {
        // The event is sent straight to the knob under test, whichever widget lies on top at that
        // point; input through the window would reach only the topmost one.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), knob->mapToGlobal(QPointF(3, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(knob, &press);
        QVERIFY(slider_->mouse_down);
        QCOMPARE(slider_->mouse_location_to_controller, QPoint(3, 4));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 4),
                            knob->mapToGlobal(QPointF(3, 4)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(knob, &release);
        QVERIFY(!slider_->mouse_down);
    }
    // Moves after the release change nothing.
    QTest::mouseMove(slider_->back_container, QPoint(20, 7));
    QCOMPARE(slider_->value, 200);
    QCOMPARE(moves_, 0);
}

void WidgetsTrackbarTest::stepsStopAtTheEnds() {
    build(10, 255);
    slider_->value = 254;
    // stepBy() works from value as it stands, with no Update() needed after the assignment. It
    // returns true when the value changed and false at an end.
    QVERIFY(slider_->stepBy(1));
    QCOMPARE(slider_->value, 255);
    QCOMPARE(slider_->back_slider->x(), 263);
    QVERIFY(!slider_->stepBy(1));
    QCOMPARE(slider_->value, 255);
    slider_->value = 10;
    QVERIFY(!slider_->stepBy(-1));
    QCOMPARE(slider_->value, 10);
    QVERIFY(slider_->stepBy(1));
    QCOMPARE(slider_->value, 11);
    // A value below min that came from the hub climbs one step at a time.
    slider_->value = 3;
    QVERIFY(slider_->stepBy(1));
    QCOMPARE(slider_->value, 4);
}

QTEST_MAIN(WidgetsTrackbarTest)
#include "widgets_trackbar_test.moc"
