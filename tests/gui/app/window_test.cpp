// The main window's monitor handling against the in-process simulator.

#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <memory>

#include "core/device/cvorn.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"

class WindowTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<HubModel> model;
    std::shared_ptr<InProcessHub> hub;
    std::unique_ptr<LinkGuard> guard;
    int dialogs = 0;

    void startHub(std::uint16_t release) {
        model = std::make_unique<HubModel>(release);
        hub = std::make_shared<InProcessHub>(*model);
        guard = std::make_unique<LinkGuard>(hub);
    }
    // What the settings page shows once it has been refreshed from a read: the preset
    // drop-down's head names the hub's configuration, the effect head its effect.
    static QString presetHead(VORN_HUB_STUDIO::VORN_HUB_STUDIO& w) {
        return w.setting_panel->combobox2.item1.text;
    }
    static QString effectHead(VORN_HUB_STUDIO::VORN_HUB_STUDIO& w) {
        return w.setting_panel->combobox1.item1.text;
    }
    int readRequests() const {
        int n = 0;
        for (const HidData_t& r : model->received()) n += r.type == kTypeRead;
        return n;
    }

  private slots:
    // No catalogue server: the window's download pass must not reach out of the machine.
    void initTestCase() { qputenv("VORN_HUB_SERVER", ""); }
    void init() {
        dialogs = 0;
        setFirmwareDialogRunner([this](QWidget*) { ++dialogs; });
    }
    void cleanup() {
        setFirmwareDialogRunner(nullptr);
        guard.reset();
        hub.reset();
        model.reset();
    }

    // A release newer than the tool's images is current too: read, shown, never downgraded.
    void currentFirmwareIsReadAndShown_data() {
        QTest::addColumn<int>("release");
        QTest::addColumn<QString>("version");
        QTest::newRow("0x0400") << 0x0400 << QString("V4");
        QTest::newRow("0x0500") << 0x0500 << QString("V5");
        QTest::newRow("0x0401") << 0x0401 << QString("V4");
    }
    void currentFirmwareIsReadAndShown() {
        QFETCH(int, release);
        QFETCH(QString, version);
        startHub(static_cast<std::uint16_t>(release));
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        w.show();
        QTRY_COMPARE(Chome_panel::l[5]->text(), version);
        QTRY_COMPARE(presetHead(w), QString("Sprint setup"));
        const SVorn_Flash expected = model->config();
        QCOMPARE(std::memcmp(&flash, &expected, sizeof flash), 0);
        QVERIFY(!Chome_panel::l[14]->isVisible());
        QCOMPARE(dialogs, 0);
        QCOMPARE(readRequests(), 8);
        QVERIFY(!w.data_ready);
    }

    void unplugShowsTheOverlayAndReplugRefreshesAgain() {
        startHub(0x0400);
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        w.show();
        QTRY_COMPARE(effectHead(w), QString("Effect 2"));
        hub->unplug();
        QTRY_VERIFY(Chome_panel::l[14]->isVisible());
        SVorn_Flash changed = model->config();
        changed.animation = 4;
        model->setConfig(changed);
        hub->plug();
        QTRY_COMPARE(effectHead(w), QString("Effect 5"));
        QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
        QCOMPARE(flash.animation, std::uint8_t(4));
    }

    void olderFirmwareOpensTheDialogOnceAndEndsWithoutUpdate() {
        startHub(0x0300);
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        w.show();
        QTRY_VERIFY(!w.isVisible());  // the dialog closed without success: the window closes
        QCOMPARE(Chome_panel::l[5]->text(), QString("V3"));
        QCOMPARE(dialogs, 1);
        QCOMPARE(readRequests(), 0);
        QVERIFY(presetHead(w) != QString("Sprint setup"));
    }

    void aFinishedUpdateKeepsTheProgramRunning() {
        startHub(0x0300);
        // The updated hub restarts and comes back with the current firmware.
        HubModel current(0x0400);
        auto currentHub = std::make_shared<InProcessHub>(current);
        setFirmwareDialogRunner([&](QWidget*) {
            ++dialogs;
            hub->unplug();
            setHidTransport(currentHub);
            vorn.acked = 1;
            vorn.updating = 0;
        });
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        w.show();
        QTRY_COMPARE(presetHead(w), QString("Sprint setup"));
        QCOMPARE(Chome_panel::l[5]->text(), QString("V4"));
        QVERIFY(w.isVisible());
        QCOMPARE(dialogs, 1);
        w.vorn_worker->stopAndWait();
        vorn.reset();
        setHidTransport(hub);  // before currentHub goes
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
