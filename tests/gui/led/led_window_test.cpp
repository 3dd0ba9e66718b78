// The LED panels inside the assembled main window: the window's own palette and slot
// handlers, reached through a marker click on the settings page, against the in-process
// hub that the monitor has read.

#define QTEST_QPA_MOUSE_HANDLING

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"

// Each test starts from a temporary program folder, a HubModel and an in-process link to it;
// open() then builds the real window and waits until it has taken the first full read. Mouse
// events drive the window, and the model's received reports and stored configuration show what
// reached the hub.
class LedWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qputenv("VORN_HUB_SERVER", "");
        setFirmwareDialogRunner([](QWidget*) {});
    }
    void init() {
        const std::filesystem::path images = qgetenv("VORN_TEST_IMAGES").toStdString();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY2(!images.empty() && folder->isValid(), "needs VORN_TEST_IMAGES");
        const std::filesystem::path dir = folder->path().toStdString();
        std::filesystem::create_directory_symlink(images, dir / "images");
        // The shipped catalogue, so the settings page has cars to list.
        std::error_code ec;
        // With the error code passed in, a copy that fails is reported by the check below instead
        // of throwing.
        std::filesystem::copy(VORN_CATALOGUE_DIR, dir / "files",
                              std::filesystem::copy_options::recursive, ec);
        QVERIFY2(!ec, ec.message().c_str());
        setProgramDir(dir);
        // The slot table is global, so it is reset here and again in cleanup; otherwise one test's
        // colours would show in the next.
        resetColorSlots();

        SVorn_Flash config = HubModel::demoConfig();
        config.car = 0;
        // Both LEDs get value 100, so they count as on; a slot pick is ignored for a control that
        // is off.
        config.button[0].led = SLed{120, 50, 100};
        config.toggle[0].led = SLed{240, 100, 100};
        model = std::make_unique<HubModel>();
        model->setConfig(config);
        guard = std::make_unique<LinkGuard>(std::make_shared<InProcessHub>(*model));
    }
    void cleanup() {
        // Taken apart in the reverse order of building: the window goes before the link, and the
        // link before the model it was built on. The program folder is reset before the temporary
        // one is deleted.
        window.reset();
        guard.reset();
        model.reset();
        resetColorSlots();
        setProgramDir({});
        folder.reset();
    }
    void cleanupTestCase() { setFirmwareDialogRunner(nullptr); }

    void startUpShowsTheSameSlotsInBothPanels();
    void dragAndSlotsGoThroughTheWindowHandlers();

  private:
    void open() {
        window = std::make_unique<VORN_HUB_STUDIO::VORN_HUB_STUDIO>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The version text is set by the handler that takes the finished read; only then
        // is the image the window's to read (the monitor may still be filling it before).
        QTRY_COMPARE(Chome_panel::l[5]->text(), QString("V4"));
        const SVorn_Flash hub = model->config();
        QVERIFY(!window->data_ready && Chome_panel::l[14]->isHidden());
        QCOMPARE(std::memcmp(&flash, &hub, sizeof flash), 0);
        // Forgetting the start-up traffic lets later counts cover only what the test itself
        // causes.
        model->clearReceived();
    }
    std::vector<HidData_t> ledReports() const {
        std::vector<HidData_t> out;
        for (const HidData_t& r : model->received()) {
            // Only LED writes are kept, in the order received, so reads and other writes do not
            // upset the counts.
            if (r.type == kTypeWrite && r.command == kWriteLed) out.push_back(r);
        }
        return out;
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<HubModel> model;
    std::unique_ptr<LinkGuard> guard;
    std::unique_ptr<VORN_HUB_STUDIO::VORN_HUB_STUDIO> window;
};

void LedWindowTest::startUpShowsTheSameSlotsInBothPanels() {
    open();
    QCOMPARE(color_id, 13);
    for (Cled_panel* panel : {&Ckeil_panel::led_panel, &Ct80a_panel::led_panel}) {
        // The settings page has not been opened, so isVisible would be false for every slot.
        // Asking relative to the panel's background still tells the shown slot 0 from the hidden
        // ones.
        QVERIFY(panel->color_slot[0].slot->isVisibleTo(panel->l[Cled_panel::Background]));
        for (int k = 1; k < kColorSlots; ++k)
            QVERIFY(!panel->color_slot[std::size_t(k)].slot->isVisibleTo(
                panel->l[Cled_panel::Background]));
    }
}

void LedWindowTest::dragAndSlotsGoThroughTheWindowHandlers() {
    open();
    Csetting_panel& page = *window->setting_panel;
    QTest::mouseClick(Chome_panel::l[6], Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY(page.pageShown());
    QTest::mouseClick(page.l[14], Qt::LeftButton, {}, QPoint(18, 18));
    QCOMPARE(page.index, 14);

    Cled_panel& buttons = Ckeil_panel::led_panel;
    MyLabel* palette = buttons.l[Cled_panel::Palette];
    // The pointer ends at x 260, but the cursor stops at x 150 and the saturation at 100. The
    // whole gesture sends one report, and hue 360 stays 360 instead of wrapping to 0.
    QTest::mousePress(palette, Qt::LeftButton, {}, QPoint(86, 86));
    QTest::mouseMove(palette, QPoint(260, 85));
    QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(260, 85));
    std::vector<HidData_t> sent = ledReports();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(int(sent[0].index), 0);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).H), 360);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).S), 100);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).V), 100);
    QCOMPARE(buttons.l[Cled_panel::Cursor]->pos(), QPoint(150, 75));

    // Stored in a slot from the button panel, applied to a toggle switch from the other.
    QTest::mouseClick(buttons.color_slot[3].base, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(int(slot_data[3].empty), 0);
    QCOMPARE(int(slot_data[3].H), 360);
    QCOMPARE(std::filesystem::file_size(filesPath(kColorSlotsFile)), kColorSlotsFileSize);

    QTest::mouseClick(page.l[20], Qt::LeftButton, {}, QPoint(12, 12));
    QCOMPARE(page.index, 20);
    // Drops the drag's report so that the count below covers the slot pick alone.
    model->clearReceived();
    QTest::mouseClick(Ct80a_panel::led_panel.color_slot[3].slot, Qt::LeftButton, {},
                      QPoint(13, 13));
    sent = ledReports();
    QCOMPARE(int(sent.size()), 1);
    // Marker 20 minus the first marker, 14, gives LED 6, which is toggle[0] in the hub's
    // configuration.
    QCOMPARE(int(sent[0].index), 6);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).H), 360);
    QCOMPARE(int(model->config().toggle[0].led.H), 360);
    // The cursor position travels with the colour: saved from the button panel, restored in the
    // toggle panel.
    QCOMPARE(Ct80a_panel::led_panel.l[Cled_panel::Cursor]->pos(), QPoint(150, 75));
}

QTEST_MAIN(LedWindowTest)
#include "led_window_test.moc"
