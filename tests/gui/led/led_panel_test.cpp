// The palette of the LED panels: press and drag, one LED report per move, the rim clamp,
// and the on/off switch that makes the palette inert.

// Mouse input goes through the window, as real input does: the pressed label keeps
// getting the moves wherever the pointer goes.
#define QTEST_QPA_MOUSE_HANDLING

#include "gui/led/led_fixture.h"

namespace {

// Keeps the LED reports in the order they were written and leaves out other commands. The result
// is a copy, so it has to be fetched again after further input.
std::vector<HidData_t> ledReports(const SubpanelRig& rig) {
    std::vector<HidData_t> out;
    for (const HidData_t& r : rig.writes()) {
        if (r.command == kWriteLed) out.push_back(r);
    }
    return out;
}

}  // namespace

// Each test selects a control through the rig, drives the panel with mouse events and then looks
// at what a colour change has to reach: the cursor, the page's colour, the marker, the settings
// record and the report sent out. A press alone only moves the cursor; the moves that follow
// change the colour.
class LedPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { installVornFonts(); }
    void init() {
        rig = std::make_unique<LedRig>();
        // A failure returns from init() before the panels are wired or shown, and the test body is
        // skipped.
        QVERIFY2(rig->startLed(),
                 "needs VORN_TEST_IMAGES (the generated pictures) and the hub link");
        rig->wire();
        rig->show();
    }
    void cleanup() { rig.reset(); }

    void dragFarOutsideStaysOnTheRim_data();
    void dragFarOutsideStaysOnTheRim();
    void holdingTheCursorDragsItByItsGrabPoint();
    void pressPutsTheCursorUnderThePointer_data();
    void pressPutsTheCursorUnderThePointer();
    void paletteIsInertWhileTheLedIsOff();
    void switchTurnsTheLedOffAndOn();

  private:
    std::unique_ptr<LedRig> rig;
};

void LedPanelTest::dragFarOutsideStaysOnTheRim_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("far");  // palette point the pointer is dragged to
    QTest::addColumn<QPoint>("rim");  // where the cursor ends
    // Whole degrees, as the reports carry them. Pointing right is expected as 360, not 0, and
    // straight up as 89, not 90.
    QTest::addColumn<int>("hue");
    // The pointer holds the cursor 10 pixels from its top-left, so the pointer row 85 puts
    // the cursor on the horizontal line through the centre.
    QTest::newRow("button 0, right") << 14 << QPoint(260, 85) << QPoint(150, 75) << 360;
    QTest::newRow("button 2, left") << 16 << QPoint(-700, 85) << QPoint(0, 75) << 180;
    QTest::newRow("button 5, up") << 19 << QPoint(85, -260) << QPoint(75, 0) << 89;
    // A toggle, so this row runs on the other panel and checks the donut marker.
    QTest::newRow("toggle 1, down") << 21 << QPoint(85, 600) << QPoint(75, 150) << 270;
}

void LedPanelTest::dragFarOutsideStaysOnTheRim() {
    QFETCH(int, index);
    QFETCH(QPoint, far);
    QFETCH(QPoint, rim);
    QFETCH(int, hue);
    // Reports number the LEDs from 0 across buttons and toggles alike: control 14 is LED 0 and
    // control 21 is LED 7.
    const int led = index - control::kButtonFirst;
    rig->select(index, 10, 10, 100);
    Cled_panel& panel = *LedEditor::panelFor(index);
    MyLabel* palette = panel.l[Cled_panel::Palette];
    MyLabel* cursor = panel.l[Cled_panel::Cursor];

    // The cursor's top-left lands 10 pixels up and left of the pointer, at (76, 76), just off the
    // centre at (75, 75). The press itself sends nothing.
    QTest::mousePress(palette, Qt::LeftButton, {}, QPoint(86, 86));
    QCOMPARE(cursor->pos(), QPoint(76, 76));
    QVERIFY(ledReports(*rig).empty());

    // Each move sends one report; further out along the same ray the cursor stays put.
    const QPoint step = far - QPoint(85, 85);
    for (int n = 1; n <= 3; ++n) {
        // In the first row step is (175, 0), so the pointer goes to x = 260, 435 and 610 in row
        // 85, while the cursor stays at (150, 75).
        QTest::mouseMove(palette, far + step * (n - 1));
        QCOMPARE(int(ledReports(*rig).size()), n);
        QCOMPARE(cursor->pos(), rim);
    }
    const QColor colour = ledRgb(hue, 100, 100);
    const HidData_t last = ledReports(*rig).back();
    QCOMPARE(int(last.index), led);
    QCOMPARE(int(payload::getLed(last.data + payload::kLed).H), hue);
    QCOMPARE(int(payload::getLed(last.data + payload::kLed).S), 100);
    QCOMPARE(int(payload::getLed(last.data + payload::kLed).V), 100);
    // The temporary copy of the configuration lives until the end of this statement, so the record
    // is copied out of it rather than kept as a pointer.
    const SLed hubLed =
        *control::ledRecord(*std::make_unique<SVorn_Flash>(rig->model.config()), led);
    QCOMPARE(int(hubLed.H), hue);
    QCOMPARE(int(hubLed.S), 100);

    // The page holds the hue as a floating-point value, so only its whole part is compared.
    QCOMPARE(int(rig->page.H), hue);
    QCOMPARE(rig->page.S, 100.0);
    QCOMPARE(rig->page.color, colour);
    QVERIFY(samePicture(cursor->picture(), PaintCircle(23, 2, Qt::white, colour)));
    const MyLabel* marker = rig->page.l[std::size_t(index)];
    QVERIFY(samePicture(marker->picture(),
                        index < control::kToggleFirst
                            ? PaintCircle(36, 2, Qt::white, colour)
                            : PaintDonut(24, 4, 2, colour, Qt::white, Qt::transparent)));

    // After the release (where the last move left the pointer) moves change nothing.
    QTest::mouseRelease(palette, Qt::LeftButton, {}, far + step * 2);
    QVERIFY(!panel.mouse_down);
    // No button is held now, so a move over the palette must neither send a fourth report nor
    // shift the cursor.
    QTest::mouseMove(palette, QPoint(90, 90));
    QCOMPARE(int(ledReports(*rig).size()), 3);
    QCOMPARE(cursor->pos(), rim);
}

void LedPanelTest::holdingTheCursorDragsItByItsGrabPoint() {
    rig->select(18, 0, 0, 100);
    Cled_panel& panel = LedRig::buttonLeds();
    MyLabel* cursor = panel.l[Cled_panel::Cursor];
    QCOMPARE(cursor->pos(), QPoint(33, 33));
    // The grab point (5, 7) inside the cursor must stay under the pointer during the whole drag.
    QTest::mousePress(cursor, Qt::LeftButton, {}, QPoint(5, 7));
    QVERIFY(panel.mouse_down);

    // Positions relative to the cursor, which moves under the pointer between events.
    QTest::mouseMove(cursor, QPoint(25, 17));
    // The pointer is (20, 10) away from the grab point, so the cursor goes from (33, 33) to (53,
    // 43). The next move is 10 to the right of it again, which gives (63, 43).
    QCOMPARE(cursor->pos(), QPoint(53, 43));
    QTest::mouseMove(cursor, QPoint(15, 7));
    QCOMPARE(cursor->pos(), QPoint(63, 43));
    QCOMPARE(int(ledReports(*rig).size()), 2);

    // The expected colour comes from the cursor's top-left corner. The fractions are cut off
    // below, as the report holds whole numbers.
    double x = 63, y = 43, h = 0, s = 0;
    Location2HSV(&x, &y, &h, &s);
    const HidData_t last = ledReports(*rig).back();
    QCOMPARE(int(last.index), 4);
    QCOMPARE(int(payload::getLed(last.data + payload::kLed).H), int(h));
    QCOMPARE(int(payload::getLed(last.data + payload::kLed).S), int(s));
    QCOMPARE(int(flash.button[4].led.H), int(h));
    QTest::mouseRelease(cursor, Qt::LeftButton, {}, QPoint(15, 7));
    QVERIFY(!panel.mouse_down);
}

void LedPanelTest::pressPutsTheCursorUnderThePointer_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("cursor");
    QTest::newRow("on the disc") << QPoint(100, 60) << QPoint(90, 50);
    // Ten pixels up and left of the pointer would be (-8, -8), outside the disc. The cursor is
    // pulled along the diagonal to the rim: 75 - 75 * 0.707 is about 21.97, cut to 21.
    QTest::newRow("beside the disc, onto its rim") << QPoint(2, 2) << QPoint(21, 21);
}

void LedPanelTest::pressPutsTheCursorUnderThePointer() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, cursor);
    rig->select(17, 30, 40, 100);
    // A copy of the whole settings record, compared byte by byte below to show that a press alone
    // changes no setting.
    const SVorn_Flash before = flash;
    Cled_panel& panel = LedRig::buttonLeds();
    QTest::mousePress(panel.l[Cled_panel::Palette], Qt::LeftButton, {}, press);
    QCOMPARE(panel.l[Cled_panel::Cursor]->pos(), cursor);
    QVERIFY(panel.mouse_down);
    // The grab offset is (10, 10) in both rows, even where the cursor was pulled to the rim and is
    // not under the pointer.
    QCOMPARE(panel.mouse_location_to_controller, QPoint(10, 10));
    QVERIFY(rig->writes().empty());
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QCOMPARE(rig->page.H, 30.0);
    QVERIFY(!LedRig::toggleLeds().mouse_down);  // each panel has its own drag
}

void LedPanelTest::paletteIsInertWhileTheLedIsOff() {
    // Value 0 means the LED is off, which is what the palette goes by.
    rig->select(20, 0, 0, 0);
    Cled_panel& panel = LedRig::toggleLeds();
    MyLabel* cursor = panel.l[Cled_panel::Cursor];
    const QPoint start = cursor->pos();

    QTest::mousePress(panel.l[Cled_panel::Palette], Qt::LeftButton, {}, QPoint(120, 40));
    QVERIFY(!panel.mouse_down);
    QCOMPARE(cursor->pos(), start);
    QTest::mouseRelease(panel.l[Cled_panel::Palette], Qt::LeftButton, {}, QPoint(120, 40));

    // The cursor itself can be held, but moves change nothing while the LED is off.
    QTest::mousePress(cursor, Qt::LeftButton, {}, QPoint(5, 6));
    QVERIFY(panel.mouse_down);
    QCOMPARE(panel.mouse_location_to_controller, QPoint(5, 6));
    QTest::mouseMove(cursor, QPoint(40, 40));
    QCOMPARE(cursor->pos(), start);
    // Looks at all writes, not just the LED reports.
    QVERIFY(rig->writes().empty());
    QCOMPARE(rig->page.H, 0.0);
    QTest::mouseRelease(cursor, Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(!panel.mouse_down);
}

void LedPanelTest::switchTurnsTheLedOffAndOn() {
    // The record of LED 2 and the selection of control 16 (14 + 2) are given the same colour, a
    // full green, so that the page and the record agree before the switch is used.
    flash.button[2].led = SLed{120, 100, 100};
    rig->select(16, 120, 100, 100);
    Cled_panel& panel = LedRig::buttonLeds();
    MyLabel* lightSwitch = panel.l[Cled_panel::Switch];
    // The rig's wire() passes no handler for the switch, so the test connects it. With the rig's
    // context as receiver, the connection ends when the rig is destroyed.
    QObject::connect(lightSwitch, &MyLabel::mouseReleased, &rig->context,
                     [this](MyLabel* s, QMouseEvent* e) { rig->page.OnToggleLight(s, e); });

    QTest::mouseClick(lightSwitch, Qt::LeftButton);
    QCOMPARE(int(flash.button[2].led.V), 0);
    QCOMPARE(rig->page.V, 0.0);
    std::vector<HidData_t> sent = ledReports(*rig);
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(int(sent[0].index), 2);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).V), 0);
    QVERIFY(samePicture(lightSwitch->picture(), loadPicture("switch_off.png").toImage()));
    QVERIFY(samePicture(rig->page.l[16]->picture(), PaintCircle(36, 2, Qt::white, Qt::black)));

    // Off, the palette does not start a drag.
    QTest::mousePress(panel.l[Cled_panel::Palette], Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(panel.l[Cled_panel::Palette], QPoint(60, 60));
    QTest::mouseRelease(panel.l[Cled_panel::Palette], Qt::LeftButton, {}, QPoint(60, 60));
    // Still the one report from switching off; the attempted drag has added none.
    QCOMPARE(int(ledReports(*rig).size()), 1);

    QTest::mouseClick(lightSwitch, Qt::LeftButton);
    // Switching on brings the value back to 100. The green marker below shows that hue and
    // saturation were kept while the LED was off.
    QCOMPARE(int(flash.button[2].led.V), 100);
    sent = ledReports(*rig);
    QCOMPARE(int(sent.size()), 2);
    QCOMPARE(int(payload::getLed(sent[1].data + payload::kLed).V), 100);
    QVERIFY(samePicture(lightSwitch->picture(), loadPicture("switch_on.png").toImage()));
    QVERIFY(
        samePicture(rig->page.l[16]->picture(), PaintCircle(36, 2, Qt::white, QColor(0, 255, 0))));
}

QTEST_MAIN(LedPanelTest)
#include "led_panel_test.moc"
