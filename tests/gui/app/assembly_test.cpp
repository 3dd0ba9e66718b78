// The assembled main window: the panel registry, the colour slots read before both LED
// panels draw them, the interface texts and their centring, the pages following the hub
// through unplug and replug, and a tool that stays usable with nothing to list.

#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/base/paths.h"
#include "core/base/zfile.h"
#include "core/catalogue/function_list.h"
#include "core/device/flash.h"
#include "gui/app/assembly_fixture.h"
#include "gui/app/common.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/frameless_window.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

using LabelOf = std::function<MyLabel*(VORN_HUB_STUDIO::VORN_HUB_STUDIO&)>;
// QFETCH and addColumn need the type registered, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LabelOf)

namespace {

// Reads the panel's static label only when called, because the label exists only once a window has
// been built. The window argument is there to match LabelOf and is not used.
template <class Panel>
LabelOf subPanelCaption() {
    return [](VORN_HUB_STUDIO::VORN_HUB_STUDIO&) { return Panel::l[Panel::kFrame.caption]; };
}

}  // namespace

// Each test builds its own rig, may change the hub or the program folder before open(), and then
// checks the panels, the global flash image and the requests the hub recorded.
class AssemblyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    bool makeRig(const std::vector<CarSpec>& cars = standardCatalogue()) {
        // The new rig is constructed before the assignment destroys an old one, and that
        // destructor clears the program folder setting. The old rig must therefore be gone
        // already, which cleanup() sees to.
        rig = std::make_unique<StudioRig>(cars);
        return rig->usable();
    }

  private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one.
    void cleanup() { rig.reset(); }

    void registryHoldsThePanelsInTheirSlots();
    void bothLedPanelsShowTheSlotsFile();
    void captionsAreCentredOnTheirButtons_data();
    void captionsAreCentredOnTheirButtons();
    void noteEndsTwentyPixelsInsideThePage();
    void pagesFollowTheHubThroughUnplugAndReplug();
    void emptyCatalogueStartsAndStaysUsable();
    void emptyFunctionListGivesEmptyDropDowns();
    void rowsBeyondTheListSendNothing();
    void carNameThatIsNoFolderGivesNoPresetFolder();
    void theWindowIsItsSurfaceAndOpensInTheFreeArea();
    void theOverlayLeavesOnlyTheSurfaceEdgeOpen();
};

// With no hub the window is the overlay and the surface's one-pixel edge beside it, exactly
// as the surface's picture would show there, without that picture being read; the page
// shows on it once a hub answers.
void AssemblyTest::theOverlayLeavesOnlyTheSurfaceEdgeOpen() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    // Unplugged before the window exists, so that no connection is ever taken; open() is told not
    // to wait, since the read it waits for could not finish.
    rig->hub().unplug();
    QVERIFY(rig->open(HubModel::demoConfig(), false));
    VORN_HUB_STUDIO::VORN_HUB_STUDIO& window = rig->window();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QVERIFY(window.base->picture().isNull());

    const QImage shown = StudioRig::comparable(window.grab().toImage());
    // Rebuilds the expected window by hand: the surface first, then the overlay in place of it.
    QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.drawPixmap(0, 0, loadPicture(Chome_panel::kSurfacePicture));
        const QRect overlay = Chome_panel::l[14]->geometry();
        // Source mode replaces pixels instead of blending, so this cuts the surface out under the
        // overlay. Without it the surface would show through wherever the overlay picture is
        // translucent.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(overlay, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawPixmap(overlay.topLeft(), loadPicture(Chome_panel::kOverlayPicture));
    }
    expected = StudioRig::comparable(expected);
    // The corner, the left and the top edge, and the overlay's body.
    for (const QRect& part :
         {QRect(0, 0, 16, 16), QRect(0, 300, 4, 40), QRect(600, 0, 40, 4), QRect(300, 300, 40, 40)})
        QCOMPARE(shown.copy(part), expected.copy(part));

    // The same window must recover: the overlay goes away and the base label gets the picture it
    // did without until now.
    rig->hub().plug();
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
    QVERIFY(!window.base->picture().isNull());
}

// No strip below the drawn surface: the window system places and shows 1200 x 700.
void AssemblyTest::theWindowIsItsSurfaceAndOpensInTheFreeArea() {
    QVERIFY2(makeRig(), qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    VORN_HUB_STUDIO::VORN_HUB_STUDIO& window = rig->window();
    QCOMPARE(window.size(), QSize(1200, 700));
    QCOMPARE(window.windowHandle()->size(), QSize(1200, 700));
    QCOMPARE(rig->window().base->geometry(), window.rect());
    // The offscreen screen (800 x 600) is smaller than the window: it hangs from the top,
    // with its window buttons on the screen.
    const QRect area = window.screen()->availableGeometry();
    // The position from before open() moved the window to the origin; window.pos() would no longer
    // tell where it opened.
    const QPoint at = rig->openedAt();
    QCOMPARE(at, openingPosition(area, QSize(1200, 700), 50));
    // The top right pixel of a window 1200 wide. In an area that starts at 0 and is 800 wide, x +
    // 1199 may be at most 799, so the window has to start at -400 or further left.
    QVERIFY(area.contains(at + QPoint(1199, 0)));
}

void AssemblyTest::registryHoldsThePanelsInTheirSlots() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    auto& w = rig->window();
    QCOMPARE(CCommon::PanelPtrs.size(), std::size_t(7));
    // Compares addresses: each slot must hold the very panel object that the window owns, not just
    // one of the right type.
    QCOMPARE(CCommon::panel<Chome_panel>(CCommon::Home), w.panel_home.get());
    QCOMPARE(CCommon::panel<Csetting_panel>(CCommon::Settings), w.setting_panel.get());
    QCOMPARE(CCommon::panel<Cclutch_panel>(CCommon::Clutch), w.clutch_panel.get());
    QCOMPARE(CCommon::panel<C_3dir_panel>(CCommon::Knob), w._3dir_panel.get());
    QCOMPARE(CCommon::panel<C_7dir_panel>(CCommon::MultiSwitch), w._7dir_panel.get());
    QCOMPARE(CCommon::panel<Ckeil_panel>(CCommon::Buttons), w.keil_panel.get());
    QCOMPARE(CCommon::panel<Ct80a_panel>(CCommon::Toggles), w.t80a_panel.get());
    // The catalogue was there before the first panel: the car list holds every car.
    QCOMPARE(Chome_panel::combobox->str,
             QStringList({"Touring Coupe", "Rally CEO Edition", "Hatch"}));
}

void AssemblyTest::bothLedPanelsShowTheSlotsFile() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    std::array<Sslot, kColorSlots> file{};
    // Value initialisation leaves empty at 0, so every slot is marked empty first and only the two
    // below are filled.
    for (Sslot& s : file) s.empty = 1;
    file[3] = Sslot{0, 120, 100, 100, 7, 20, 30};
    file[11] = Sslot{0, 300, 50, 80, 0, 60, 70};
    // Written after makeRig, which creates the files folder, and before open, which builds the
    // panels that show the slots.
    zFile(filesPath(kColorSlotsFile), file.data(), kColorSlotsFileSize, false);

    QVERIFY(rig->open());
    QCOMPARE(color_id, 13);
    for (Cled_panel* panel : {&Ckeil_panel::led_panel, &Ct80a_panel::led_panel}) {
        for (int k = 0; k < kColorSlots; ++k) {
            const Ccolor_slot& slot = panel->color_slot[static_cast<std::size_t>(k)];
            QCOMPARE(slot.slot->isVisible(), k == 3 || k == 11);
        }
        // Slot 3 was stored as 120, 100, 100: hue in degrees, then saturation and value in
        // percent, which is pure green.
        QCOMPARE(panel->color_slot[3].color, QColor(0, 255, 0));
    }
}

void AssemblyTest::captionsAreCentredOnTheirButtons_data() {
    QTest::addColumn<LabelOf>("caption");
    QTest::addColumn<QString>("text");
    // Rows hold functions instead of labels because this data function runs before any rig or
    // window exists. The index is captured by value, as the lambda outlives this call.
    const auto page = [](int i) {
        return LabelOf([i](VORN_HUB_STUDIO::VORN_HUB_STUDIO& w) {
            return w.setting_panel->l[static_cast<std::size_t>(i)];
        });
    };
    QTest::newRow("Start Settings")
        << LabelOf([](VORN_HUB_STUDIO::VORN_HUB_STUDIO&) { return Chome_panel::l[7]; })
        << "Start Settings";
    QTest::newRow("settings New") << page(9) << "New";
    QTest::newRow("settings Save") << page(10) << "Save";
    QTest::newRow("clutch Save") << subPanelCaption<Cclutch_panel>() << "Save";
    QTest::newRow("knob Save") << subPanelCaption<C_3dir_panel>() << "Save";
    QTest::newRow("multi-directional Save") << subPanelCaption<C_7dir_panel>() << "Save";
    QTest::newRow("button Save") << subPanelCaption<Ckeil_panel>() << "Save";
    QTest::newRow("toggle Save") << subPanelCaption<Ct80a_panel>() << "Save";
}

void AssemblyTest::captionsAreCentredOnTheirButtons() {
    QFETCH(LabelOf, caption);
    QFETCH(QString, text);
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    // No wait for the hub: these captions are checked as the window sets them up, whatever the
    // configuration holds.
    QVERIFY(rig->open({}, false));
    MyLabel* label = caption(rig->window());
    const QWidget* button = label->parentWidget();
    QCOMPARE(label->text(), text);
    // The label must be exactly as large as its text, or centring the label would not centre what
    // is seen.
    QCOMPARE(label->size(), label->textSize());
    // Both halves are rounded down separately, which is not the same as halving the difference: a
    // button of 100 and a label of 41 give 50 - 20 = 30, while (100 - 41) / 2 is 29.
    QCOMPARE(label->x(), button->width() / 2 - label->width() / 2);
    // Captions that the texts centre only across keep the top they were built with, which
    // centred the same text.
    QCOMPARE(label->y(), button->height() / 2 - label->height() / 2);
}

void AssemblyTest::noteEndsTwentyPixelsInsideThePage() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open({}, false));
    Csetting_panel& page = rig->page();
    MyLabel* note = page.l[13];
    QCOMPARE(note->text(), QString("Most cars are supported"));
    // x + width is the first pixel past the note, so on a page 1200 wide it would be 1180.
    QCOMPARE(note->x() + note->width(), page.l[0]->width() - 20);
    QCOMPARE(note->y(), page.l[12]->y());
    QCOMPARE(page.l[8]->text(), QString("Configration"));
}

void AssemblyTest::pagesFollowTheHubThroughUnplugAndReplug() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    rig->enterSettings();
    QCOMPARE(rig->page().day_light.value, 200);

    rig->hub().unplug();
    // The window learns of the unplug through the event loop, so this polls instead of checking
    // once.
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    // The image stays as it was while the hub is away.
    QCOMPARE(rig->page().day_light.value, 200);
    QCOMPARE(int(flash.day_brightness), 200);

    // Every field changed here has its own check after the replug, so a page that keeps an old
    // value is noticed.
    SVorn_Flash changed = HubModel::demoConfig();
    changed.day_brightness = 90;
    changed.car = 1;
    // Copies the five letters and the terminator; bytes of the earlier name may remain behind it.
    std::memcpy(changed.user_name, "Grace\0", 6);
    std::memcpy(changed.config_name, "Wet\0", 4);
    changed.button[0].led = SLed{240, 100, 100};
    rig->model().setConfig(changed);
    // waitForRead looks for V4, which is still there from the first connection. Without another
    // text it would return before the new read.
    Chome_panel::l[5]->setText("V1");
    rig->hub().plug();
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!Chome_panel::l[14]->isVisible());

    QCOMPARE(rig->page().day_light.value, 90);
    QCOMPARE(rig->page().combobox2.item1.l[1]->text(), QString("Wet"));
    QCOMPARE(Chome_panel::l[11]->text(), QString("Grace's VORN-HUB"));
    QCOMPARE(Chome_panel::combobox->item1.l[1]->text(), QString("Rally CEO Edition"));
    // The first button's LED was set to 240, 100, 100, which is pure blue, so its marker must be
    // the circle painted in that colour.
    QCOMPARE(StudioRig::pictureOf(rig->page().l[14]),
             StudioRig::comparable(PaintCircle(36, 0, QColor(0, 0, 255), QColor(0, 0, 255))));
}

void AssemblyTest::emptyCatalogueStartsAndStaysUsable() {
    // No cars means that the files folder is empty: there is no garage.json to read at all.
    if (!makeRig({})) QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    QCOMPARE(CfunctionList::car_number, 0);
    Ccombobox& cars = *Chome_panel::combobox;
    QVERIFY(cars.item.empty());
    QCOMPARE(cars.item1.l[1]->text(), QString("  "));
    QCOMPARE(int(flash.car), 0);

    rig->enterSettings();
    QVERIFY(rig->page().pageShown());
    QVERIFY(rig->page().path.empty());
    // Clicks each of the sixteen markers in turn; after every click the page must still have a
    // marker selected, as index shows.
    for (int m = 14; m <= 29; ++m) {
        rig->click(rig->page().l[static_cast<std::size_t>(m)]);
        QVERIFY(rig->page().index >= 14);
    }
    QVERIFY(Cclutch_panel::clutch_left->item.empty());
    QVERIFY(Ckeil_panel::combobox->item.empty());
    QVERIFY(rig->writes(kWriteFunction).empty());
    // The rest of the page still works.
    rig->pick(rig->page().combobox1, 1);
    QCOMPARE(int(flash.animation), 1);
}

void AssemblyTest::emptyFunctionListGivesEmptyDropDowns() {
    // Here the catalogue exists and the car has a file, but its Data array is empty, unlike the
    // case with no cars, where no file is written.
    if (!makeRig({{"Bare", {}}, {"Hatch", {{2, "Lights"}}}}))
        QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    rig->enterSettings();
    for (int m : {22, 25, 27, 17, 21}) rig->click(rig->page().l[static_cast<std::size_t>(m)]);
    QVERIFY(C_3dir_panel::_3dir[4]->item.empty());
    QCOMPARE(Ct80a_panel::combobox_down->item1.l[1]->text(), QString("  "));
    QVERIFY(rig->writes(kWriteFunction).empty());
}

void AssemblyTest::rowsBeyondTheListSendNothing() {
    if (!makeRig()) QFAIL(qPrintable(rig->unusableReason()));
    SVorn_Flash config = HubModel::demoConfig();
    config.car = 2;  // two functions
    QVERIFY(rig->open(config));
    rig->enterSettings();
    rig->click(rig->page().l[17]);
    // A full copy of the global image, taken after the click on the marker so that only the calls
    // below can make a difference.
    const SVorn_Flash before = flash;
    // A release from a row that the current list does not have (left over from a longer
    // list) must not read past it.
    MyLabel stale;
    // The handlers take the row from the label's number. The car has rows 0 and 1, so 5 lies past
    // the end and -1 before the start.
    stale.setNumber(5);
    rig->page().SetFunction(&stale, nullptr);
    stale.setNumber(-1);
    rig->page().SetFunction(&stale, nullptr);
    rig->page().OnSetCar(&stale, nullptr);
    // Also past the end of the three cars, whose rows are 0 to 2.
    stale.setNumber(7);
    rig->page().OnSetCar(&stale, nullptr);
    rig->page().OnSetAnimation(&stale, nullptr);
    // Compares byte by byte, so a change to any field shows, not just to the function or the car.
    QCOMPARE(std::memcmp(&before, &flash, sizeof flash), 0);
    QVERIFY(rig->writes().empty());
}

void AssemblyTest::carNameThatIsNoFolderGivesNoPresetFolder() {
    // As a folder name this would lead to the parent of the files folder, so the page must leave
    // its path empty and list no presets from there.
    if (!makeRig({{"..", {{1, "Horn"}}}})) QFAIL(qPrintable(rig->unusableReason()));
    QVERIFY(rig->open());
    rig->enterSettings();
    QVERIFY(rig->page().path.empty());
    QVERIFY(rig->page().combobox2.item.empty());
}

// Supplies main() with a QApplication, which widgets need. The moc include follows because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(AssemblyTest)
#include "assembly_test.moc"
