// The settings page driven through the assembled window against the in-process hub:
// marker looks and rings, picks in every kind of sub-panel, the clamp, brightness, the
// start-up effect and the LED switch, with the image bytes and the reports on the wire.

#include "gui/pages/setting_panel.h"

#include <QtTest>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/app/assembly_fixture.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

using ComboOf = std::function<Ccombobox&()>;
// Declared at global scope, because the macro specialises a Qt template and cannot stand in a
// namespace. Without it QTest::addColumn and QFETCH could not carry a ComboOf through the data
// table.
Q_DECLARE_METATYPE(ComboOf)

namespace {

// Expected colours go through the same HSV conversion as a stored LED, so the comparisons hold for
// whatever colours the demo configuration has. An LED with V at 0 comes out black.
QColor ledColour(const SLed& led) {
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, led.H, led.S, led.V);
    return QColor(r, g, b);
}

// Reads the program's own image in the global flash. The hub's copy is a separate one, reached
// through rig->model().config(), and a test of a completed write has to look at both.
std::uint8_t imageByte(int offset) { return flashBytes(flash)[offset]; }

}  // namespace

// Every test calls openSettings first, which builds a fresh rig, then works the page with clicks
// and compares three things: the widgets, the global flash image and the requests the hub
// received. The panels' labels and combos are static members, so tests reach them by class name,
// but only while a rig is open.
class SettingPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    Csetting_panel& page() { return rig->page(); }
    // Markers 14 to 19 are buttons 0 to 5, 20 and 21 the toggles, 22 and 23 the paddles, 24 and 25
    // the knobs, 26 and 27 the multi-switches, 28 and 29 the rings of those two switches. Marker
    // 17 is therefore button 17 - 14 = 3.
    MyLabel* marker(int m) { return page().l[static_cast<std::size_t>(m)]; }

    // The configuration has to be complete before this call, since it is handed over when the rig
    // opens. A test that needs an odd value changes a copy of the demo configuration first.
    void openSettings(const SVorn_Flash& config = HubModel::demoConfig()) {
        rig = std::make_unique<StudioRig>();
        if (!rig->usable()) QFAIL(qPrintable(rig->unusableReason()));
        QVERIFY(rig->open(config));
        rig->enterSettings();
        QVERIFY(page().pageShown());
        // Has to come last: requests from opening and entering are dropped, so the exact counts in
        // the tests cover only their own actions.
        rig->clearWrites();
    }

  private slots:
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // no row sees the window of the row before.
    void cleanup() { rig.reset(); }

    void markerSelectionMovesTheSelectedLook();
    void ringsFollowTheSelectedSwitch_data();
    void ringsFollowTheSelectedSwitch();
    void pickWritesTheInputsByteAndSendsTheMarkersIndex_data();
    void pickWritesTheInputsByteAndSendsTheMarkersIndex();
    void codesAboveTheListAreClampedWithTheirRequest_data();
    void codesAboveTheListAreClampedWithTheirRequest();
    void brightnessDragSendsEveryMove_data();
    void brightnessDragSendsEveryMove();
    void brightnessButtonsStopAtTheEnds_data();
    void brightnessButtonsStopAtTheEnds();
    void effectChoiceIsStoredAndSentOncePerChoice();
    void effectAboveTheListShowsTheLastAndIsPulledBack();
    void lightSwitchTurnsTheLedOffAndOn();
    void refreshKeepsTheSelection();
    void subPanelButtonsReturnToThePageAndBackArrowToHome();
    void windowShapeIsTheSurfacePlusAnOpenBottomList();
};

void SettingPanelTest::markerSelectionMovesTheSelectedLook() {
    openSettings();
    // A copy by value, so the expected looks come from the image as it was before any click.
    const SVorn_Flash image = flash;
    const QColor toggle0 = ledColour(image.toggle[0].led);
    const QColor button1 = ledColour(image.button[1].led);

    rig->click(marker(20));
    QCOMPARE(page().index, 20);
    // A selected toggle is drawn as a donut with white in it, an unselected one as a plain circle
    // in its LED colour.
    QCOMPARE(StudioRig::pictureOf(marker(20)),
             StudioRig::comparable(PaintDonut(24, 4, 2, toggle0, Qt::white, Qt::transparent)));
    QVERIFY(StudioRig::inFront(Ct80a_panel::l[0], page().l[0]));

    rig->click(marker(15));
    QCOMPARE(page().index, 15);
    // Marker 20 was not clicked this time; it has to lose the selected look because another marker
    // took the selection.
    QCOMPARE(StudioRig::pictureOf(marker(20)),
             StudioRig::comparable(PaintCircle(24, 4, toggle0, Qt::transparent)));
    QCOMPARE(StudioRig::pictureOf(marker(15)),
             StudioRig::comparable(PaintCircle(36, 2, Qt::white, button1)));
    // The toggle panel was opened first, so the button panel has to cover that one as well as the
    // page.
    QVERIFY(StudioRig::inFront(Ckeil_panel::l[0], Ct80a_panel::l[0]));
    QVERIFY(StudioRig::inFront(Ckeil_panel::l[0], page().l[0]));

    // The palette cursor sits where button 1's stored hue and saturation put it.
    double x = 0, y = 0;
    HSV2Location(image.button[1].led.H, image.button[1].led.S, &x, &y);
    // The computed position is cut to whole pixels, not rounded, so the expected point has to be
    // cut the same way.
    QCOMPARE(Ckeil_panel::led_panel.l[Cled_panel::Cursor]->pos(), QPoint(int(x), int(y)));
    QCOMPARE(page().H, double(image.button[1].led.H));
    QCOMPARE(page().color, button1);
    // Selecting only looks at a control. With codes inside the list there is nothing to clamp, so
    // nothing goes to the hub.
    QVERIFY(rig->writes().empty());
}

// Each ring's index is its switch's plus two.
void SettingPanelTest::ringsFollowTheSelectedSwitch_data() {
    QTest::addColumn<int>("switchMarker");
    QTest::addColumn<int>("ring");
    QTest::newRow("switch 0") << 26 << 28;
    QTest::newRow("switch 1") << 27 << 29;
}

void SettingPanelTest::ringsFollowTheSelectedSwitch() {
    QFETCH(int, switchMarker);
    QFETCH(int, ring);
    openSettings();
    QVERIFY(!marker(ring)->isVisible());

    rig->click(marker(switchMarker));
    QVERIFY(marker(ring)->isVisible());
    QVERIFY(StudioRig::inFront(C_7dir_panel::l[0], page().l[0]));

    // A click on the ring counts as one on the switch beneath it.
    rig->click(marker(ring));
    // The index stays at 26 or 27; it must not become the ring's own 28 or 29.
    QCOMPARE(page().index, switchMarker);
    QVERIFY(marker(ring)->isVisible());

    // Any marker that is not a switch will do here; the ring has to go when the selection leaves
    // its switch.
    rig->click(marker(14));
    QCOMPARE(page().index, 14);
    QVERIFY(!marker(ring)->isVisible());
}

// Each row names the marker clicked, the combo picked from, the input number expected in the
// request and the byte of the flash image that has to change.
void SettingPanelTest::pickWritesTheInputsByteAndSendsTheMarkersIndex_data() {
    QTest::addColumn<int>("markerIndex");
    // A function instead of a pointer: the rows are built before the test opens a window, so the
    // static combo pointer may be read only when the test calls it.
    QTest::addColumn<ComboOf>("combo");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("offset");
    // Row 3 of the first car holds code 12: a position sent as code would show.
    const ComboOf knob4 = []() -> Ccombobox& { return *C_3dir_panel::_3dir[4]; };
    const ComboOf multi4 = []() -> Ccombobox& { return *C_7dir_panel::_7dir[4]; };
    const ComboOf multi5 = []() -> Ccombobox& { return *C_7dir_panel::_7dir[5]; };
    const ComboOf toggleDown = []() -> Ccombobox& { return *Ct80a_panel::combobox_down; };
    const ComboOf toggleUp = []() -> Ccombobox& { return *Ct80a_panel::combobox_up; };
    const ComboOf clutchRight = []() -> Ccombobox& { return *Cclutch_panel::clutch_right; };
    const ComboOf button = []() -> Ccombobox& { return *Ckeil_panel::combobox; };
    // This row and the next pick from the same combo and change the same byte, 166. Only the index
    // in the request differs, as it follows the marker last clicked.
    QTest::newRow("knob middle left after marker 25") << 25 << knob4 << 4 << 166;
    QTest::newRow("knob middle left after marker 24") << 24 << knob4 << 4 << 166;
    // On a switch the bytes run against the input numbers: input 5 lies at 181 and input 4 at 182.
    // An offset computed by adding the input would hit the wrong byte.
    QTest::newRow("switch 1 lower right") << 27 << multi5 << 5 << 181;
    QTest::newRow("switch 1 lower left") << 27 << multi4 << 4 << 182;
    QTest::newRow("toggle 1 down") << 21 << toggleDown << 1 << 157;
    QTest::newRow("toggle 0 up") << 20 << toggleUp << 0 << 150;
    QTest::newRow("right paddle after marker 23") << 23 << clutchRight << 1 << 163;
    // A button has one input, so its number is 0 and the marker alone tells the buttons apart.
    // Button 3 lies at 135 and button 5, in the clamp rows, at 145: ten bytes for two buttons.
    QTest::newRow("button 3") << 17 << button << 0 << 135;
}

void SettingPanelTest::pickWritesTheInputsByteAndSendsTheMarkersIndex() {
    QFETCH(int, markerIndex);
    QFETCH(ComboOf, combo);
    QFETCH(int, input);
    QFETCH(int, offset);
    openSettings();
    constexpr int kRow = 3;
    constexpr std::uint8_t kCode = 12;

    rig->click(marker(markerIndex));
    rig->pick(combo(), kRow);

    // The global combobox_id has to name the input whose combo was used, the same number the
    // request carries.
    QCOMPARE(combobox_id, input);
    QCOMPARE(imageByte(offset), kCode);
    QCOMPARE(combo().item1.l[1]->text(), QString("Pit Limiter"));
    const std::vector<HidData_t> sent = rig->writes();
    // One pick gives one request, counted over all write commands, so a stray write of another
    // kind would fail here too.
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].command, kWriteFunction);
    QCOMPARE(int(sent[0].index), markerIndex);
    QCOMPARE(int(sent[0].data[payload::kInput]), input);
    QCOMPARE(sent[0].data[payload::kCode], kCode);
    // The hub has applied the request, not merely received it: both copies hold the same byte.
    QCOMPARE(imageByte(offset), flashBytes(rig->model().config())[offset]);
}

// A clamp request names the control's own marker, not the one clicked. Paddles report as 22 and
// knobs as 24 even when opened through 23 or 25, whereas a pick through 23 is sent with 23. For
// switches, buttons and toggles the two are equal.
void SettingPanelTest::codesAboveTheListAreClampedWithTheirRequest_data() {
    QTest::addColumn<int>("markerIndex");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("requestIndex");
    QTest::addColumn<int>("input");
    QTest::newRow("right paddle through marker 23") << 23 << 163 << 22 << 1;
    QTest::newRow("knob middle left through marker 25") << 25 << 166 << 24 << 4;
    QTest::newRow("switch 1 lower right") << 27 << 181 << 27 << 5;
    QTest::newRow("button 5") << 19 << 145 << 19 << 0;
    QTest::newRow("toggle 1 down") << 21 << 157 << 21 << 1;
}

void SettingPanelTest::codesAboveTheListAreClampedWithTheirRequest() {
    QFETCH(int, markerIndex);
    QFETCH(int, offset);
    QFETCH(int, requestIndex);
    QFETCH(int, input);
    SVorn_Flash config = HubModel::demoConfig();
    // 150 lies above 99, the highest code the panels accept. It is set before opening, so the
    // program and the hub both start with it.
    flashBytes(config)[offset] = 150;
    openSettings(config);

    // The click alone causes the clamp; no row is picked. The requests were cleared after opening,
    // so the single one found below comes from this click.
    rig->click(marker(markerIndex));

    QCOMPARE(int(imageByte(offset)), 99);
    const std::vector<HidData_t> sent = rig->writes(kWriteFunction);
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(int(sent[0].index), requestIndex);
    QCOMPARE(int(sent[0].data[payload::kInput]), input);
    QCOMPARE(int(sent[0].data[payload::kCode]), 99);
    // Polls, because the hub's copy may follow the click a little later.
    QTRY_COMPARE(int(flashBytes(rig->model().config())[offset]), 99);
}

// x is the knob's left edge in the track and runs from 0 to 263, the value from 10 to 255. The
// rows fit 10 + x * 245 / 263: at 100 that is 10 + 93 = 103, at 131 it is 10 + 122 = 132.
// Positions outside are held at the ends, so -50 gives 10 and 400 gives 255.
void SettingPanelTest::brightnessDragSendsEveryMove_data() {
    QTest::addColumn<bool>("day");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    QTest::newRow("day at 100") << true << 100 << 103;
    QTest::newRow("day at the start") << true << 0 << 10;
    QTest::newRow("day before the start") << true << -50 << 10;
    QTest::newRow("day at the end") << true << 263 << 255;
    QTest::newRow("night at 131") << false << 131 << 132;
    QTest::newRow("night past the end") << false << 400 << 255;
}

void SettingPanelTest::brightnessDragSendsEveryMove() {
    QFETCH(bool, day);
    QFETCH(int, x);
    QFETCH(int, value);
    openSettings();
    Ctrackbar& slider = day ? page().day_light : page().night_light;
    const QPoint grab(7, 7);

    // The drag starts with a press on the knob itself, at the same point that is added to x below.
    QTest::mousePress(slider.back_slider, Qt::LeftButton, {}, grab);
    // The knob is held 7 pixels in: the pointer lies at x + 7 in the track.
    StudioRig::dragTo(slider.back_slider, slider.back_container, QPoint(x + grab.x(), 7));
    // Only y changes, from 7 to 8, so the value stays as it was and yet a second request has to go
    // out.
    StudioRig::dragTo(slider.back_slider, slider.back_container, QPoint(x + grab.x(), 8));
    QTest::mouseRelease(slider.back_slider, Qt::LeftButton, {}, grab);

    QCOMPARE(slider.value, value);
    QCOMPARE(int(day ? flash.day_brightness : flash.night_brightness), value);
    const std::vector<HidData_t> sent = rig->writes(kWriteBrightness);
    QCOMPARE(sent.size(), std::size_t(2));  // one per move, the same value twice
    for (const HidData_t& r : sent) {
        // Day and night share one command; the index tells them apart, 1 for day and 0 for night.
        QCOMPARE(int(r.index), day ? 1 : 0);
        QCOMPARE(int(r.data[payload::kValue]), value);
    }
}

// A button sends only when the value moves. At 255 and at 10 the click changes nothing and the hub
// hears nothing, while one step before each end still counts.
void SettingPanelTest::brightnessButtonsStopAtTheEnds_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("sends");
    QTest::newRow("plus at 255") << 255 << true << 255 << false;
    QTest::newRow("minus at 10") << 10 << false << 10 << false;
    QTest::newRow("plus at 254") << 254 << true << 255 << true;
    QTest::newRow("minus at 11") << 11 << false << 10 << true;
    // A hub value below the range is raised one step at a time.
    QTest::newRow("plus below the range") << 4 << true << 5 << true;
    // Minus neither lowers a value that is already under 10 nor lifts it to 10: 4 stays 4 and no
    // request is sent.
    QTest::newRow("minus below the range") << 4 << false << 4 << false;
}

void SettingPanelTest::brightnessButtonsStopAtTheEnds() {
    QFETCH(int, start);
    QFETCH(bool, plus);
    QFETCH(int, value);
    QFETCH(bool, sends);
    SVorn_Flash config = HubModel::demoConfig();
    config.night_brightness = static_cast<std::uint8_t>(start);
    openSettings(config);
    Ctrackbar& slider = page().night_light;
    // The slider takes the hub's value as it is, so a start of 4 shows as 4 and is not raised to
    // 10 on opening.
    QCOMPARE(slider.value, start);

    rig->click(plus ? slider.add : slider.minus);

    QCOMPARE(slider.value, value);
    // The image has to agree with the slider in the rows that send nothing as well.
    QCOMPARE(int(flash.night_brightness), value);
    const std::vector<HidData_t> sent = rig->writes();
    QCOMPARE(sent.size(), std::size_t(sends ? 1 : 0));
    if (sends) {
        QCOMPARE(sent[0].command, kWriteBrightness);
        QCOMPARE(int(sent[0].index), 0);
        QCOMPARE(int(sent[0].data[payload::kValue]), value);
    }
}

void SettingPanelTest::effectChoiceIsStoredAndSentOncePerChoice() {
    openSettings();
    // Entering the page again must not connect the rows a second time.
    rig->click(page().l[1]);
    // Leaves through the back arrow and enters again, so the page's set-up on entry has run twice
    // before the first pick.
    rig->enterSettings();

    rig->pick(page().combobox1, 2);
    // The row's position is what is stored, while the names count from 1: row 2 is stored as 2 and
    // shown as "Effect 3".
    QCOMPARE(int(flash.animation), 2);
    QCOMPARE(page().combobox1.item1.text, QString("Effect 3"));
    QCOMPARE(page().combobox1.item1.l[1]->text(), QString("Effect 3"));
    rig->pick(page().combobox1, 2);

    const std::vector<HidData_t> sent = rig->writes();
    // Picking the row that is already chosen sends again, so two picks give two requests. Rows
    // connected twice would give four.
    QCOMPARE(sent.size(), std::size_t(2));
    for (const HidData_t& r : sent) {
        QCOMPARE(r.command, kWriteAnimation);
        QCOMPARE(int(r.data[payload::kValue]), 2);
    }
    QTRY_COMPARE(int(rig->model().config().animation), 2);
}

void SettingPanelTest::effectAboveTheListShowsTheLastAndIsPulledBack() {
    SVorn_Flash config = HubModel::demoConfig();
    // The list ends at position 4, "Effect 5", so 7 has no row of its own.
    config.animation = 7;
    openSettings(config);
    QCOMPARE(page().combobox1.item1.l[1]->text(), QString("Effect 5"));
    QCOMPARE(int(flash.animation), 4);
    QVERIFY(rig->writes().empty());
    // The correction is local: the program's image goes to 4 while the hub keeps 7 until an effect
    // is really picked.
    QCOMPARE(int(rig->model().config().animation), 7);
}

void SettingPanelTest::lightSwitchTurnsTheLedOffAndOn() {
    openSettings();
    // Checks the starting point, because the switch is expected to bring the LED back to exactly
    // 100 further down.
    QCOMPARE(int(flash.button[2].led.V), 100);
    MyLabel* lightSwitch = Ckeil_panel::led_panel.l[Cled_panel::Switch];
    rig->click(marker(16));

    rig->click(lightSwitch);
    QCOMPARE(int(flash.button[2].led.V), 0);
    // The page's working colour has to follow the image, not just the LED's stored V.
    QCOMPARE(page().V, 0.0);
    QCOMPARE(StudioRig::pictureOf(lightSwitch),
             StudioRig::comparable(loadPicture("switch_off.png").toImage()));
    // V at 0 turns the fill black; the white of the selected look stays.
    QCOMPARE(StudioRig::pictureOf(marker(16)),
             StudioRig::comparable(PaintCircle(36, 2, Qt::white, Qt::black)));
    std::vector<HidData_t> sent = rig->writes(kWriteLed);
    QCOMPARE(sent.size(), std::size_t(1));
    // LED requests carry the LED's number, not the marker's: button 2 is sent as 2 although its
    // marker is 16.
    QCOMPARE(int(sent[0].index), 2);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).V), 0);

    rig->click(lightSwitch);
    QCOMPARE(int(flash.button[2].led.V), 100);
    QCOMPARE(StudioRig::pictureOf(lightSwitch),
             StudioRig::comparable(loadPicture("switch_on.png").toImage()));
    QCOMPARE(StudioRig::pictureOf(marker(16)),
             StudioRig::comparable(PaintCircle(36, 2, Qt::white, ledColour(flash.button[2].led))));
    sent = rig->writes(kWriteLed);
    // The list of requests grows from click to click, so the second one is found at position 1.
    QCOMPARE(sent.size(), std::size_t(2));
    QCOMPARE(int(payload::getLed(sent[1].data + payload::kLed).V), 100);

    // The toggle panel's switch serves the toggle LEDs, 6 and 7.
    rig->click(marker(21));
    rig->click(Ct80a_panel::led_panel.l[Cled_panel::Switch]);
    QCOMPARE(int(flash.toggle[1].led.V), 0);
    // Toggle 1 is LED 6 + 1 = 7. The earlier button requests are still in the list, hence the last
    // entry.
    QCOMPARE(int(rig->writes(kWriteLed).back().index), 7);
}

void SettingPanelTest::refreshKeepsTheSelection() {
    openSettings();
    rig->click(marker(18));
    page().UpdateSettings();
    QCOMPARE(page().index, 18);
    // The refresh redraws the marker in its plain look, with the LED colour in both places and no
    // white, even though the index still says 18.
    QCOMPARE(StudioRig::pictureOf(marker(18)),
             StudioRig::comparable(PaintCircle(36, 0, ledColour(flash.button[4].led),
                                               ledColour(flash.button[4].led))));
    // The next click has to paint the selected look as usual, so the refresh leaves the page ready
    // for a new selection.
    rig->click(marker(14));
    QCOMPARE(StudioRig::pictureOf(marker(14)),
             StudioRig::comparable(PaintCircle(36, 2, Qt::white, ledColour(flash.button[0].led))));
}

void SettingPanelTest::subPanelButtonsReturnToThePageAndBackArrowToHome() {
    openSettings();
    // One way out of a sub-panel: the marker that opens it, the label that closes it, and the
    // panel's bottom label, used to compare the stacking.
    struct Exit {
        int markerIndex;
        MyLabel* button;
        MyLabel* panel;
    };
    // Filled only after openSettings, since the static label pointers are copied here. Back,
    // caption and save are spread over the five panels, and each has to lead back to the page.
    const Exit exits[] = {
        {22, Cclutch_panel::l[Cclutch_panel::kFrame.back], Cclutch_panel::l[0]},
        {24, C_3dir_panel::l[C_3dir_panel::kFrame.caption], C_3dir_panel::l[0]},
        {26, C_7dir_panel::l[C_7dir_panel::kFrame.save], C_7dir_panel::l[0]},
        {14, Ckeil_panel::l[Ckeil_panel::kFrame.back], Ckeil_panel::l[0]},
        {20, Ct80a_panel::l[Ct80a_panel::kFrame.caption], Ct80a_panel::l[0]},
    };
    for (const Exit& exit : exits) {
        rig->click(marker(exit.markerIndex));
        QVERIFY(StudioRig::inFront(exit.panel, page().l[0]));
        rig->click(exit.button);
        QVERIFY(!StudioRig::inFront(exit.panel, page().l[0]));
        // Leaving a sub-panel does not drop the selection.
        QCOMPARE(page().index, exit.markerIndex);
    }
    QVERIFY(marker(20)->isVisible());

    rig->click(marker(27));
    // The switch panel is still open at this point, so the back arrow has to put away both the
    // page and the panel over it.
    rig->click(page().l[1]);
    QVERIFY(!page().pageShown());
    QVERIFY(Chome_panel::l[0]->isVisible());
    QVERIFY(!StudioRig::inFront(C_7dir_panel::l[0], page().l[0]));
    // The range takes in the rings 28 and 29. Ring 29 was showing for switch 27, so it would
    // remain over the home page if only the markers were hidden.
    for (int m = 14; m <= 29; ++m) QVERIFY(!marker(m)->isVisible());

    // Coming back shows the kept selection with its ring.
    rig->enterSettings();
    QCOMPARE(page().index, 27);
    QVERIFY(marker(29)->isVisible());
    QVERIFY(!marker(28)->isVisible());
}

void SettingPanelTest::windowShapeIsTheSurfacePlusAnOpenBottomList() {
    openSettings();
    // The window is the 700-pixel surface: nothing below it to let through.
    QCOMPARE(rig->window().size(), QSize(1200, 700));
    // An empty mask means that no part of the window is cut out.
    QVERIFY(rig->window().mask().isEmpty());

    // The list at the window's bottom opens upwards, whole in the window, over its head.
    rig->click(marker(26));
    Ccombobox& bottom = *C_7dir_panel::_7dir[C_7dir_panel::kWindowCombo];
    MyLabel* head = bottom.item1.l[0];
    rig->click(head, QPoint(100, 16));
    QTRY_VERIFY(bottom.isOpen());
    // This rectangle is compared with the window's own below, so the list is placed in window
    // coordinates, not in those of the sub-panel.
    const QRect list = bottom.base->geometry();
    QVERIFY(rig->window().rect().contains(list));
    // The head's position is relative to its parent and has to be mapped to the window before the
    // two rectangles can be compared.
    QVERIFY(list.contains(QRect(head->mapTo(&rig->window(), QPoint(0, 0)), head->size())));
    QVERIFY(rig->window().mask().isEmpty());

    rig->click(marker(14));  // the list closes as the focus moves
    QTRY_VERIFY(!bottom.isOpen());
}

// The test class is declared in this source file, so its generated moc code has to be included
// after it; otherwise the slots would not be linked in.
QTEST_MAIN(SettingPanelTest)
#include "setting_panel_test.moc"
