// The main window's monitor handling against the in-process simulator.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <memory>

#include "core/device/cvorn.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"

// Another program writing to the hub (spawned, not forked: the test has threads running).
int runHubWriter(const std::string& node) {
    const char* argv[] = {VORN_HUB_WRITER, node.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, VORN_HUB_WRITER, nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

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

    // Left open, the window does work only when something changed: one report when the
    // state changes, none while it stays, and the overlay is not painted again.
    void quietWhileNoHubAndWhileConnectedIdle() {
        startHub(0x0400);
        hub->unplug();
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        // What reaches the window thread, counted there.
        int reports = 0;
        QObject::connect(
            w.vorn_worker, &BackgroundWorker::ProgressChanged, &w, [&reports] { ++reports; },
            Qt::QueuedConnection);
        w.show();
        QTRY_VERIFY(Chome_panel::l[14]->isVisible());
        PaintCounter overlayPaints(Chome_panel::l[14]);
        QTest::qWait(300);
        const int overlayPaintsSettled = overlayPaints.count;
        const int searching = reports;
        QTest::qWait(600);
        QCOMPARE(reports, searching);
        QCOMPARE(overlayPaints.count, overlayPaintsSettled);
        QVERIFY(searching <= 2);

        hub->plug();
        QTRY_COMPARE(Chome_panel::l[5]->text(), QString("V4"));
        QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
        QTest::qWait(100);
        const int connected = reports;
        QTest::qWait(600);  // three looks for another program's change
        QCOMPARE(reports, connected);
        QVERIFY(connected - searching <= 2);  // the hub opened; its connect event
    }

    // While the overlay is up, the page it covers is not painted (how it looks: the
    // assembly test).
    void theOverlayCoversThePage() {
        startHub(0x0400);
        hub->unplug();
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        PaintCounter hubPicturePaints(Chome_panel::l[3]);
        PaintCounter windowPaints(&w);
        w.show();
        QTRY_VERIFY(Chome_panel::l[14]->isVisible());
        QTRY_VERIFY(windowPaints.count > 0);
        const int before = hubPicturePaints.count;
        w.repaint();
        QCOMPARE(hubPicturePaints.count, before);
    }

    // Started home first, the first frame is the overlay over the home page alone; the other
    // pages are built, wired and worded once it has been painted.
    void homeFirstBuildsTheOtherPagesAfterTheFirstFrame() {
        startHub(0x0400);
        hub->unplug();
        using Window = VORN_HUB_STUDIO::VORN_HUB_STUDIO;
        Window w({}, Window::Assembly::HomeFirst);
        QVERIFY(w.panel_home && !Chome_panel::l[14]->isHidden());
        QVERIFY(!w.setting_panel && !w.clutch_panel && !w.t80a_panel);
        // Whether the pages existed when the window's first paint began.
        struct FirstPaint : QObject {
            Window& window;
            int paints = 0;
            bool pagesThen = true;
            explicit FirstPaint(Window& w) : window(w) { w.installEventFilter(this); }
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint && paints++ == 0)
                    pagesThen = window.setting_panel != nullptr;
                return false;
            }
        } first(w);
        w.show();
        QTRY_VERIFY(first.paints > 0);
        QVERIFY(!first.pagesThen);
        QTRY_VERIFY(w.setting_panel && w.clutch_panel && w._3dir_panel && w._7dir_panel &&
                    w.keil_panel && w.t80a_panel);
        // Worded, and wired to the home page's button.
        QVERIFY(!w.setting_panel->l[9]->text().isEmpty());
        QVERIFY(!Cclutch_panel::l[Cclutch_panel::kFrame.caption]->text().isEmpty());
    }

    // Closed before its first frame, with a hub answering meanwhile: nothing reaches the
    // pages that were never built.
    void homeFirstClosedBeforeItsFirstFrame() {
        startHub(0x0400);
        using Window = VORN_HUB_STUDIO::VORN_HUB_STUDIO;
        for (int i = 0; i < 5; ++i) {
            auto w = std::make_unique<Window>(QStringList{}, Window::Assembly::HomeFirst);
            QTest::qWait(i * 5);  // the monitor's search and read at every stage
            w.reset();
            QVERIFY(CCommon::PanelPtrs.empty());
        }
    }

    // The hub is read once the pages are built: they read the hub's image as they are made,
    // and only then does the monitor start filling it.
    void homeFirstReadsTheHubOnceThePagesAreBuilt() {
        startHub(0x0400);
        using Window = VORN_HUB_STUDIO::VORN_HUB_STUDIO;
        Window w({}, Window::Assembly::HomeFirst);
        // Not even searched for yet (the threaded tests' sanitizer run sees the rest: pages
        // built while the monitor fills the image would be a data race).
        QCOMPARE(readRequests(), 0);
        QVERIFY(!w.setting_panel);
        w.show();
        QTRY_VERIFY(w.setting_panel && presetHead(w) == QString("Sprint setup"));
        QVERIFY(Chome_panel::l[14]->isHidden());
        QCOMPARE(effectHead(w), QString("Effect 2"));
        QCOMPARE(readRequests(), 8);
    }

    // vorn-hub changes the hub while the window runs: the page shows the hub's new state
    // within a second, and the window's own edits bring no re-read.
    void aChangeByAnotherProgramShowsWithinASecond() {
        startHub(0x0400);
        hub->setNode(QDir::temp().filePath("vorn-window-test-hub").toStdString());
        VORN_HUB_STUDIO::VORN_HUB_STUDIO w;
        w.show();
        QTRY_COMPARE(effectHead(w), QString("Effect 2"));
        model->clearReceived();
        vorn.SetCar(flash.car);  // its own write
        QTest::qWait(500);
        QCOMPARE(readRequests(), 0);

        SVorn_Flash changed = model->config();
        changed.animation = 4;
        model->setConfig(changed);
        QCOMPARE(runHubWriter(hub->node()), 0);
        QElapsedTimer since;
        since.start();
        QTRY_COMPARE_WITH_TIMEOUT(effectHead(w), QString("Effect 5"), 1000);
        QVERIFY(since.elapsed() < 1000);
        QCOMPARE(readRequests(), 8);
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
