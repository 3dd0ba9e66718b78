// Renders each control sub-panel and an LED panel to PNG under screenshots/subpanels, for
// looking at them beside the layout tables, and checks what the eye would check first.

#include <QDir>

#include "gui/led/led_fixture.h"

namespace {

// mkpath also succeeds when the folder is already there, so repeated runs overwrite the earlier
// pictures. VORN_SCREENSHOT_DIR has to be a string literal set by the build, because
// QStringLiteral takes nothing else.
void save(const QPixmap& shot, const QString& name) {
    const QString dir = QStringLiteral(VORN_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shot.save(dir + "/" + name + ".png"));
}

}  // namespace

class SubpanelsScreensTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the test, so the fonts are in place before any panel is built or drawn.
    void initTestCase() { installVornFonts(); }
    void rendersEveryPanel();
};

void SubpanelsScreensTest::rendersEveryPanel() {
    LedRig rig;
    QVERIFY2(rig.startLed(), "needs VORN_TEST_IMAGES (the generated pictures) and the hub link");
    setCatalogue({makeCar("Testa", {{0, "None"},
                                    {3, "Headlights"},
                                    {4, "Wiper Fast"},
                                    {5, "Horn"},
                                    {6, "DRS"},
                                    {7, "Pit Limiter"},
                                    {8, "Radio"}})});
    // The catalogue has a single car, and updateAll takes its list by this index.
    flash.car = 0;
    // Gives every byte from 120 to 183 a code that the small catalogue holds: 120 % 6 is 0 and
    // gives 3, 125 % 6 is 5 and gives 8, then it starts over. No input is left with a code that
    // has no name.
    for (int off = 120; off < 184; ++off) flashBytes(flash)[off] = std::uint8_t(3 + off % 6);
    // Three filled slots among empty ones, so the LED panel's picture shows both kinds. Slot 9 is
    // also the one whose delete menu is opened later.
    slot_data[1] = Sslot{0, 30, 100, 100, 0, 20, 120};
    slot_data[5] = Sslot{0, 200, 70, 100, 0, 60, 10};
    slot_data[9] = Sslot{0, 300, 40, 100, 0, 100, 90};
    rig.wire();
    // Kept in step with the next line, which highlights the same slot.
    color_id = 5;
    Ct80a_panel::led_panel.color_slot[5].showHighlight();
    rig.show();
    // The drop-down lists are filled first; the calls after it then show the stored codes from
    // those lists.
    SubpanelRig::updateAll();
    Cclutch_panel::UpdateSettings();
    C_3dir_panel::UpdateSettings();
    C_7dir_panel::UpdateSettings(0);
    Ckeil_panel::UpdateSettings(2);
    Ct80a_panel::UpdateSettings(1);

    const std::pair<MyLabel*, const char*> panels[] = {
        {Cclutch_panel::l[0], "clutch"},      {C_3dir_panel::l[0], "knob"},
        {C_7dir_panel::l[0], "multi_switch"}, {Ckeil_panel::l[0], "buttons"},
        {Ct80a_panel::l[0], "toggles"},
    };
    for (const auto& [panel, name] : panels) {
        panel->raise();
        const QPixmap shot = panel->grab();
        save(shot, name);
        QCOMPARE(shot.size(), QSize(360, 615));
        QCOMPARE(shot.toImage().pixelColor(180, 540), QColor(28, 28, 28));  // the panel's fill
    }
    save(Ct80a_panel::led_panel.l[Cled_panel::Background]->grab(), "led_panel");
    Ccolor_slot& nine = Ct80a_panel::led_panel.color_slot[9];
    QTest::mouseClick(nine.slot, Qt::RightButton);
    QTRY_VERIFY(nine.menu_delete->isVisible());
    save(nine.menu_delete->grab(), "menu_delete");
    // Put away again before the window is grabbed for the last picture.
    nine.menu_delete->hide();

    // The bottom drop-down of the multi-directional panel, open over the window's lower part.
    C_7dir_panel::l[0]->raise();
    Ccombobox& bottom = *C_7dir_panel::_7dir[C_7dir_panel::kWindowCombo];
    QTest::mouseClick(bottom.item1.l[0], Qt::LeftButton);
    QTRY_VERIFY(bottom.isOpen());
    // The window is 900 high, so the cut from y = 70 over 830 pixels reaches its bottom edge and
    // takes in the 200 pixels under the surface.
    const QPixmap open = rig.window->grab(QRect(825, 70, 360, 830));
    save(open, "multi_switch_open");
    // Row 650 of the picture is y = 720 in the window, 20 pixels below the 700-pixel surface. With
    // room there the list opens downwards, so its colour has to show at that point.
    QCOMPARE(open.toImage().pixelColor(100, 700 - 70 + 20),
             QColor(40, 40, 40));  // list below the surface
}

QTEST_MAIN(SubpanelsScreensTest)
#include "subpanels_screens_test.moc"
