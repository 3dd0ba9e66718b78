// The home page in the assembled window against the in-process hub: the car drop-down and
// its clamp, the information lines, the connection overlay, "Start Settings", the window
// buttons and dragging.

#include "gui/pages/home_panel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/base/paths.h"
#include "core/catalogue/function_list.h"
#include "core/device/access_help.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hub_lock.h"
#include "gui/app/assembly_fixture.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace fs = std::filesystem;

namespace {

void setField(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    std::memcpy(field, text, std::min(size, std::strlen(text)));
}

QString head() { return Chome_panel::combobox->item1.l[1]->text(); }
QColor headColour() { return Chome_panel::combobox->item1.l[1]->textColor(); }

int readRequests(const HubModel& model) {
    int n = 0;
    for (const HidData_t& r : model.received()) n += r.type == kTypeRead ? 1 : 0;
    return n;
}

}  // namespace

class HomePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    void open(const SVorn_Flash& config = HubModel::demoConfig(), bool wait = true) {
        rig = std::make_unique<StudioRig>();
        if (!rig->usable()) QFAIL(qPrintable(rig->unusableReason()));
        QVERIFY(rig->open(config, wait));
    }

  private slots:
    void cleanup() { rig.reset(); }

    void carBeyondTheCatalogueShowsTheLastCarWithoutSending();
    void carChoiceIsStoredShownAndSent();
    void ceoCarsAreShownInYellow();
    void informationLinesEndAtTheRightEdge_data();
    void informationLinesEndAtTheRightEdge();
    void overlayCoversEverythingButTheWindowButtons();
    void aHubThisUserMayNotOpenSaysSoAndHowToFixIt();
    void anUpdateByAnotherProgramIsSaidAndTheHubLeftAlone();
    void aLockThatCannotBeTakenIsSaidWithItsReason();
    void aReadTheHubLeavesUnansweredIsSaidAndNothingOfItShown_data();
    void aReadTheHubLeavesUnansweredIsSaidAndNothingOfItShown();
    void startButtonDarkensOnPressAndOpensTheSettings();
    void windowButtonsShowThePointer_data();
    void windowButtonsShowThePointer();
    void windowFollowsTheDrag_data();
    void windowFollowsTheDrag();
    void closeAndMinimiseWorkOverTheOverlay();
};

void HomePanelTest::carBeyondTheCatalogueShowsTheLastCarWithoutSending() {
    SVorn_Flash config = HubModel::demoConfig();
    config.car = 9;
    open(config);
    QCOMPARE(int(flash.car), 2);
    QCOMPARE(head(), QString("Hatch"));
    QVERIFY(rig->writes().empty());
    QCOMPARE(int(rig->model().config().car), 9);
    // Entering the settings page uses the pulled-back car.
    rig->enterSettings();
    QCOMPARE(rig->page().path.filename().string(), std::string("Hatch"));
}

void HomePanelTest::carChoiceIsStoredShownAndSent() {
    open();
    QCOMPARE(Chome_panel::combobox->rowCount(), 3);
    rig->pick(*Chome_panel::combobox, 2);
    QCOMPARE(int(flash.car), 2);
    QCOMPARE(head(), QString("Hatch"));
    const std::vector<HidData_t> sent = rig->writes();
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].command, kWriteCar);
    QCOMPARE(int(sent[0].data[payload::kValue]), 2);
    QTRY_COMPARE(int(rig->model().config().car), 2);

    // The settings page follows the new car: its lists and its preset folder.
    rig->enterSettings();
    QCOMPARE(rig->page().path.filename().string(), std::string("Hatch"));
}

void HomePanelTest::ceoCarsAreShownInYellow() {
    SVorn_Flash config = HubModel::demoConfig();
    config.car = 1;
    open(config);
    QCOMPARE(head(), QString("Rally CEO Edition"));
    QCOMPARE(headColour(), QColor(Qt::yellow));
    rig->pick(*Chome_panel::combobox, 0);
    QCOMPARE(headColour(), QColor(Qt::white));
}

void HomePanelTest::informationLinesEndAtTheRightEdge_data() {
    QTest::addColumn<QByteArray>("distributor");
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<QString>("distributorLine");
    QTest::addColumn<QString>("ownerLine");
    QTest::newRow("names") << QByteArray("Vorn Racing Supply") << QByteArray("Ada")
                           << QString::fromUtf8("Distributor\xef\xbc\x9aVorn Racing Supply")
                           << QString("Ada's VORN-HUB");
    QTest::newRow("empty") << QByteArray() << QByteArray()
                           << QString::fromUtf8("Distributor\xef\xbc\x9a")
                           << QString("'s VORN-HUB");
    // A full field has no zero byte: the line stops at the field's end, not in the next one.
    const QByteArray full(50, 'D');
    QTest::newRow("full fields") << full << QByteArray(50, 'U')
                                 << QString::fromUtf8("Distributor\xef\xbc\x9a") + QString(50, 'D')
                                 << QString(50, 'U') + "'s VORN-HUB";
}

void HomePanelTest::informationLinesEndAtTheRightEdge() {
    QFETCH(QByteArray, distributor);
    QFETCH(QByteArray, owner);
    QFETCH(QString, distributorLine);
    QFETCH(QString, ownerLine);
    SVorn_Flash config = HubModel::demoConfig();
    setField(config.distributor_name, sizeof config.distributor_name, distributor.constData());
    std::memset(config.user_name, 0, sizeof config.user_name);
    std::memcpy(config.user_name, owner.constData(), static_cast<std::size_t>(owner.size()));
    // The car follows the names in the image: a full owner field must not run into it.
    open(config);
    QCOMPARE(Chome_panel::l[10]->text(), distributorLine);
    QCOMPARE(Chome_panel::l[11]->text(), ownerLine);
    for (int i : {10, 11}) {
        QCOMPARE(Chome_panel::l[i]->geometry().right() + 1, Chome_panel::kInfoRight);
        QCOMPARE(Chome_panel::l[i]->size(), Chome_panel::l[i]->textSize());
    }
}

void HomePanelTest::overlayCoversEverythingButTheWindowButtons() {
    // Connected first: the overlay that comes up is then the window's answer to the unplug.
    open({});
    QVERIFY(!Chome_panel::l[14]->isVisible());
    rig->hub().unplug();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    MyLabel* overlay = Chome_panel::l[14];
    QCOMPARE(overlay->geometry(), QRect(1, 1, 1210, 700));
    QVERIFY(StudioRig::inFront(overlay, rig->page().l[0]));
    QVERIFY(StudioRig::inFront(overlay, Chome_panel::l[3]));
    QVERIFY(StudioRig::inFront(Chome_panel::l[1], overlay));
    QVERIFY(StudioRig::inFront(Chome_panel::l[2], overlay));
    QCOMPARE(Chome_panel::l[15]->text(), QString("Connect your hub to PC"));
    QCOMPARE(Chome_panel::l[16]->text(), QString("Loading..."));

    rig->hub().plug();
    QTRY_VERIFY(!overlay->isVisible());  // once the new connection's full read is taken

    // On the settings page as well.
    rig->enterSettings();
    rig->hub().unplug();
    QTRY_VERIFY(overlay->isVisible());
    QVERIFY(rig->page().pageShown());
}

void HomePanelTest::aHubThisUserMayNotOpenSaysSoAndHowToFixIt() {
    open({}, false);
    rig->hub().unplug();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QVERIFY(!Chome_panel::access_help || !Chome_panel::access_help->isVisible());

    // Listed, but its node refuses this user: not the no-hub state.
    rig->hub().setOpenError(EACCES);
    rig->hub().plug();
    QTRY_COMPARE(Chome_panel::l[15]->text(), QString("Hub found: no permission"));
    // The advice fits this machine: installed rule or not (both are tested in the core).
    const AccessHelp advice = accessHelp(vorn.deniedNode());
    QCOMPARE(Chome_panel::l[16]->text(), QString::fromStdString(advice.action));
    MyLabel* help = Chome_panel::access_help;
    QVERIFY(help && help->isVisible());
    for (const std::string& command : advice.commands)
        QVERIFY(help->text().contains(QString::fromStdString(command)));
    QVERIFY(Chome_panel::l[14]->rect().contains(help->geometry()));
    QVERIFY(Chome_panel::l[14]->isVisible());
    QVERIFY(rig->writes().empty());

    // The rule installed: the next search opens it, without a restart.
    rig->hub().setOpenError(0);
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
    QCOMPARE(vorn.access_denied.load(), std::uint8_t{0});

    // Unplugged after that: the usual lines again.
    rig->hub().unplug();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QCOMPARE(Chome_panel::l[15]->text(), QString("Connect your hub to PC"));
    QCOMPARE(Chome_panel::l[16]->text(), QString("Loading..."));
    QVERIFY(!help->isVisible());
}

void HomePanelTest::anUpdateByAnotherProgramIsSaidAndTheHubLeftAlone() {
    open();
    // Another program takes the firmware-update lock: a lock of its own on the lock file,
    // as an update holds it (flock locks belong to the open file, not to the process).
    const fs::path dir = runtimeDir();
    fs::create_directories(dir);
    const int other =
        ::open((dir / "firmware-update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);
    QTRY_VERIFY(otherProgramUpdating());

    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QTRY_COMPARE(Chome_panel::l[15]->text(), QString("Hub busy: firmware update"));
    QCOMPARE(Chome_panel::l[16]->text(), QString("Another program is updating it"));
    QCOMPARE(vorn.opened.load(), std::uint8_t{0});

    // The update over: the window takes the hub back.
    ::close(other);
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
}

void HomePanelTest::aLockThatCannotBeTakenIsSaidWithItsReason() {
    open();
    // A FIFO where the update lock belongs: looking at it must neither block nor be skipped.
    const fs::path file = runtimeDir() / "firmware-update.lock";
    fs::remove(file);
    QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QTRY_COMPARE(Chome_panel::l[15]->text(), QString("Hub left alone: no lock"));
    QCOMPARE(Chome_panel::l[16]->text(),
             QString("The lock shared with other programs cannot be taken:"));
    MyLabel* help = Chome_panel::access_help;
    QVERIFY(help && help->isVisible());
    QVERIFY2(help->text().contains(QString::fromStdString(file.string()) + " is a FIFO"),
             qPrintable(help->text()));
    QVERIFY(Chome_panel::l[14]->rect().contains(help->geometry()));
    QCOMPARE(vorn.opened.load(), std::uint8_t{0});
    const std::size_t writes = rig->writes().size();

    // Mended: the hub is taken again and the line goes.
    fs::remove(file);
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!Chome_panel::l[14]->isVisible());
    QVERIFY(!help->isVisible());
    QCOMPARE(rig->writes().size(), writes);
}

void HomePanelTest::aReadTheHubLeavesUnansweredIsSaidAndNothingOfItShown_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("what");
    QTest::newRow("effect") << 6 << "light effect";
    QTest::newRow("car") << 4 << "car";
    QTest::newRow("LEDs") << 1 << "LEDs";
    QTest::newRow("functions") << 2 << "functions";
    QTest::newRow("name") << 5 << "configuration name";
    QTest::newRow("owner") << 7 << "owner name";
    QTest::newRow("distributor") << 8 << "distributor name";
    QTest::newRow("factory") << 9 << "factory record";
}

void HomePanelTest::aReadTheHubLeavesUnansweredIsSaidAndNothingOfItShown() {
    QFETCH(int, command);
    QFETCH(QString, what);
    SVorn_Flash config = HubModel::demoConfig();
    config.car = 2;
    setField(config.user_name, sizeof config.user_name, "Ada");
    rig = std::make_unique<StudioRig>();
    if (!rig->usable()) QFAIL(qPrintable(rig->unusableReason()));
    rig->model().setSilent(static_cast<std::uint8_t>(command));
    QVERIFY(rig->open(config, false));

    MyLabel* overlay = Chome_panel::l[14];
    const QString text = "The hub did not answer (" + what + ")";
    QTRY_COMPARE(Chome_panel::l[15]->text(), text);
    QVERIFY(overlay->isVisible());
    // The screen reader hears the window's status: the same words.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(overlay);
    QCOMPARE(status->text(QAccessible::Name), text);
    // Nothing of that read is the hub's: no connection taken, nothing in the image.
    QCOMPARE(Chome_panel::l[5]->text(), QString("V1"));
    QCOMPARE(int(flash.car), 0);
    QVERIFY(!Chome_panel::l[11]->text().startsWith("Ada"));
    QVERIFY(head() != QString("Hatch"));
    QVERIFY(rig->writes().empty());

    // Asked again a second later, it stays unshown while it does not answer.
    const int reads = readRequests(rig->model());
    QTRY_VERIFY_WITH_TIMEOUT(readRequests(rig->model()) > reads, 5000);
    QCOMPARE(Chome_panel::l[15]->text(), text);
    QCOMPARE(int(flash.car), 0);

    // Answered again: the ordinary connection, and the overlay goes.
    rig->model().setSilent(static_cast<std::uint8_t>(command), false);
    QVERIFY(rig->waitForRead());
    QTRY_VERIFY(!overlay->isVisible());
    QCOMPARE(int(flash.car), 2);
    QCOMPARE(head(), QString("Hatch"));
    QCOMPARE(Chome_panel::l[11]->text(), QString("Ada's VORN-HUB"));

    // Unplugged later: the overlay asks for the hub again, not for an answer.
    rig->hub().unplug();
    QTRY_VERIFY(overlay->isVisible());
    QCOMPARE(Chome_panel::l[15]->text(), QString("Connect your hub to PC"));
}

void HomePanelTest::startButtonDarkensOnPressAndOpensTheSettings() {
    open();
    const QColor accent(255, 184, 0), pressed(249, 164, 0);
    QCOMPARE(Chome_panel::l[6]->backColor(), accent);
    StudioRig::press(Chome_panel::l[6]);
    QCOMPARE(Chome_panel::l[6]->backColor(), pressed);
    QCOMPARE(Chome_panel::l[7]->backColor(), pressed);
    QVERIFY(!rig->page().pageShown());
    StudioRig::release(Chome_panel::l[6]);
    QVERIFY(rig->page().pageShown());
    QCOMPARE(Chome_panel::l[6]->backColor(), accent);
    QCOMPARE(Chome_panel::l[7]->backColor(), accent);
    for (int i : {0, 4, 5}) QVERIFY(!Chome_panel::l[i]->isVisible());
    QVERIFY(Chome_panel::l[3]->isVisible());
    QVERIFY(rig->page().l[14]->isVisible());
}

void HomePanelTest::windowButtonsShowThePointer_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("minimise") << 1 << "min";
    QTest::newRow("close") << 2 << "close";
}

void HomePanelTest::windowButtonsShowThePointer() {
    QFETCH(int, button);
    QFETCH(QString, prefix);
    open();
    MyLabel* label = Chome_panel::l[button];
    const auto picture = [&](const char* state) {
        return StudioRig::comparable(
            loadPicture((prefix + "_" + state + ".png").toStdString()).toImage());
    };
    QCOMPARE(StudioRig::pictureOf(label), picture("normal"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(label, &enter);
    QCOMPARE(StudioRig::pictureOf(label), picture("enter"));
    StudioRig::press(label);
    QCOMPARE(StudioRig::pictureOf(label), picture("pressed"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QCOMPARE(StudioRig::pictureOf(label), picture("normal"));
}

void HomePanelTest::windowFollowsTheDrag_data() {
    QTest::addColumn<bool>("overlay");
    QTest::newRow("by the title strip") << false;
    QTest::newRow("by the overlay") << true;
}

void HomePanelTest::windowFollowsTheDrag() {
    QFETCH(bool, overlay);
    open();
    if (overlay) {
        rig->hub().unplug();
        QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    }
    MyLabel* surface = overlay ? Chome_panel::l[14] : rig->window().base;
    QWidget& window = rig->window();
    const QPoint start = window.pos();
    const QPoint grab(600, 30);  // above the home body, clear of title and buttons

    StudioRig::press(surface, grab);
    QVERIFY(rig->window().panel_home->mouse_down);
    QCOMPARE(rig->window().panel_home->mouse_location_to_controller, grab);
    // The pointer moves 40 right and 25 down: the window goes with it, pixel for pixel.
    StudioRig::dragTo(surface, surface, grab + QPoint(40, 25));
    QCOMPARE(window.pos(), start + QPoint(40, 25));
    StudioRig::release(surface, grab);
    QVERIFY(!rig->window().panel_home->mouse_down);
}

void HomePanelTest::closeAndMinimiseWorkOverTheOverlay() {
    open({}, false);
    rig->hub().unplug();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    rig->click(Chome_panel::l[1]);
    QTRY_VERIFY(rig->window().isMinimized());
    rig->window().showNormal();
    rig->click(Chome_panel::l[2]);
    QTRY_VERIFY(!rig->window().isVisible());
}

QTEST_MAIN(HomePanelTest)
#include "home_panel_test.moc"
