// The firmware dialog driven by pointer input against the in-process hub, with a clock
// that never waits (and can hold the transfer at its first pause).

// Mouse input goes through the window, as real input does: enter, leave and grabs.
#define QTEST_QPA_MOUSE_HANDLING

#include "gui/dialogs/firmware_form.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"
#include "gate.h"
#include "gui/widgets/access.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;
using Nfirmware_form::Cfirmware_form;

namespace {

// The fill of the button (label 5) while it takes a press. The tests compare with it to tell an
// open button from the grey (82, 82, 82) it has during a transfer.
const QColor kAccent(255, 184, 0);

// The labels are static members of the dialog, so no form is passed. They can be used only while a
// form exists: after runFirmwareDialog() returns, entry 0 is null.
MyLabel* label(int k) { return Cfirmware_form::l[k]; }

// Searches everything the hub has received so far, so false means that no part of a transfer has
// begun, not merely that none is running.
bool firmwareSent(const HubModel& model) {
    for (const HidData_t& r : model.received())
        if (r.type == kTypeFirmware) return true;
    return false;
}

}  // namespace

// Each test gets a new program folder, clock and gate from init(), then calls connectHub() and
// openForm() itself, since the hub's release, a removed image or a clock hook has to be in place
// first. The transfer runs on a thread of its own. Results that cross from it to the dialog are
// therefore awaited with QTRY checks, and the gate stops it where a test wants to look at the
// dialog half-way.
class FirmwareFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void asksFirstAndNothingButUpdateLeavesIt();
    void updatesThroughItsStatesAndClosesOnlyAfterSuccess();
    void aMissingImageIsNamedAndExitCloses();
    void aHubThatVanishesShowsTheFailureAndMayBeClosed();
    void aSlowRestartIsWaitedForAndSaysSo();
    void closeButtonSwapsItsPictures();
    void dragsByItsBackground();
    void runFirmwareDialogShowsItModallyUntilClosed();
    void keyboardOffersNoControlWhileItRuns();
    void exitAfterAFailureIsAButtonForTheKeyboard();

  private:
    void connectHub(std::uint16_t release);
    // Sends the button down without a release: "Update" and "Exit" act on the press alone. The
    // close button is given whole clicks by click().
    void press(int k) { QTest::mousePress(label(k), Qt::LeftButton, {}, QPoint(5, 5)); }
    void click(int k) { QTest::mouseClick(label(k), Qt::LeftButton, {}, QPoint(5, 5)); }
    std::unique_ptr<Cfirmware_form> openForm();

    fs::path dir_;
    // Optional, like guard_, so that cleanup() can end it at a chosen moment and init() can make a
    // new one for the next test.
    std::optional<TestClock> clock_;
    std::unique_ptr<HubModel> model_;
    std::shared_ptr<InProcessHub> hub_;
    std::optional<LinkGuard> guard_;
    std::unique_ptr<Gate> gate_;
};

void FirmwareFormTest::init() {
    // The process id keeps test programs that run at the same time out of each other's folders; a
    // folder left under a reused id is removed first.
    dir_ = fs::temp_directory_path() /
           ("vorn-fwform-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "files");
    if (const char* images = std::getenv("VORN_TEST_IMAGES");
        images != nullptr && fs::exists(images))
        fs::create_directory_symlink(images, dir_ / "images");
    setProgramDir(dir_);
    for (const auto& [name, size] :
         {std::pair{firmware::kBootImageName, 2964}, {firmware::kAppImageName, 4992}}) {
        std::ofstream out(dir_ / "files" / name, std::ios::binary);
        // The value is cut to its low byte: k = 37 gives 259, stored as 3. As 7 is odd, all 256
        // byte values occur before the pattern repeats.
        for (int k = 0; k < size; ++k) out.put(static_cast<char>(k * 7));
    }
    clock_.emplace();
    gate_ = std::make_unique<Gate>();
}

// The order follows who refers to whom: the guard was made from the hub, the hub refers to the
// model, and the clock's hook may refer to the gate. The form is a local of the test, so it has
// already joined its transfer when this runs.
void FirmwareFormTest::cleanup() {
    guard_.reset();
    hub_.reset();
    model_.reset();
    clock_.reset();
    gate_.reset();
    setProgramDir({});
    fs::remove_all(dir_);
}

void FirmwareFormTest::connectHub(std::uint16_t release) {
    model_ = std::make_unique<HubModel>(release);
    hub_ = std::make_shared<InProcessHub>(*model_);
    guard_.emplace(hub_);
    // Opens the hub on this thread; the dialog expects to find it open and does not search for it
    // when it starts.
    vorn.ReadInput();
    QCOMPARE(vorn.opened.load(), 1);
    vorn.updating = 1;  // as the window does before it opens the dialog
}

std::unique_ptr<Cfirmware_form> FirmwareFormTest::openForm() {
    auto form = std::make_unique<Cfirmware_form>();
    form->show();
    QApplication::setActiveWindow(form.get());
    // Keys and focus need an active window. Null is returned instead of using QVERIFY, whose plain
    // return does not fit a function with a result, so each caller checks the pointer.
    if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
    return form;
}

void FirmwareFormTest::asksFirstAndNothingButUpdateLeavesIt() {
    connectHub(0x0300);
    auto form = openForm();
    QVERIFY(form);
    QCOMPARE(form->size(), QSize(330, 210));
    QCOMPARE(label(1)->text(), QString("Firmware Update"));
    QVERIFY(label(3)->isVisible());
    QCOMPARE(label(4)->text(), QString("New Firmware is required"));
    QCOMPARE(label(4)->y(), 125);
    // Twice the left margin plus the width gives the form's width. One pixel is allowed for odd
    // widths: a width of 151 at x = 89 gives 329.
    QVERIFY(std::abs(label(4)->x() * 2 + label(4)->width() - 330) <= 1);  // centred
    QCOMPARE(label(5)->backColor(), kAccent);
    QCOMPARE(label(6)->parentWidget(), label(5));
    QCOMPARE(label(6)->text(), QString("Update"));
    QCOMPARE(label(6)->textColor(), QColor(Qt::black));
    QVERIFY(!label(7)->isVisible());
    QCOMPARE(label(8)->parentWidget(), label(7));

    // Three ways out are tried: the close button, Escape and a close from code. The short wait
    // afterwards lets queued events run, so that a delayed close would show too.
    click(2);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    form->close();
    QTest::qWait(20);
    QVERIFY(form->isVisible());
    QVERIFY(!firmwareSent(*model_));
}

void FirmwareFormTest::updatesThroughItsStatesAndClosesOnlyAfterSuccess() {
    connectHub(0x0200);
    Gate& gate = *gate_;
    // Set before the press, because the transfer's thread calls the hook at its pauses.
    clock_->onSleep = [&gate] { gate.hold(); };  // the 5 s after command 4
    auto form = openForm();
    QVERIFY(form);
    // Declared after the form: a failed check lets the transfer go before the form joins it.
    const std::unique_ptr<Gate, void (*)(Gate*)> release(&gate, [](Gate* g) { g->open(); });

    press(6);  // the caption counts as the button
    QTRY_VERIFY(gate.waiting());
    QVERIFY(!label(3)->isVisible());
    QVERIFY(label(7)->isVisible());
    QCOMPARE(label(4)->text(), QString("Updating"));
    QCOMPARE(label(4)->y(), 100);
    QCOMPARE(label(6)->text(), QString("Finished"));
    QCOMPARE(label(6)->textColor(), QColor(Qt::white));
    QCOMPARE(label(5)->backColor(), QColor(82, 82, 82));
    // The same ways out as before the update, and a second press on the button, all while the
    // transfer is held at the gate.
    click(2);
    press(5);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QTest::qWait(30);
    QVERIFY(form->isVisible());

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    // running() can turn false before this thread has handled the end of the transfer, so the
    // colour is awaited; the labels checked next follow from it.
    QTRY_COMPARE(label(5)->backColor(), kAccent);
    QCOMPARE(label(6)->textColor(), QColor(Qt::black));
    QCOMPARE(label(6)->text(), QString("Finished"));
    QTRY_COMPARE(label(8)->width(), 305);
    // Success clears updating and sets acked. After a missing image it is the reverse: updating
    // stays 1 and acked stays 0.
    QCOMPARE(vorn.updating.load(), 0);
    QCOMPARE(vorn.acked.load(), 1);
    QCOMPARE(model_->release(), 0x0400);

    click(2);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
}

void FirmwareFormTest::aMissingImageIsNamedAndExitCloses() {
    // Only the second image is missing. The boot image is there, yet nothing may be sent: both
    // must be found before the transfer begins.
    fs::remove(dir_ / "files" / firmware::kAppImageName);
    connectHub(2);
    auto form = openForm();
    QVERIFY(form);
    press(5);
    // The user learns where to put the file: every folder it was looked for in.
    QTRY_COMPARE(label(4)->text(), QString("Firmware file not found: vorn_4.bin\nLooked in:\n%1")
                                       .arg(QString::fromStdString((dir_ / "files").string())));
    QVERIFY(!label(3)->isVisible());  // the alert gives the folder lines room
    QVERIFY(label(4)->y() + label(4)->height() < label(5)->y());
    QVERIFY(std::abs(label(4)->x() * 2 + label(4)->width() - 330) <= 1);  // centred
    QCOMPARE(label(6)->text(), QString("Exit"));
    QCOMPARE(label(5)->backColor(), kAccent);
    QVERIFY(!label(7)->isVisible());
    QVERIFY(form->isVisible());  // the press that failed does not also close
    QVERIFY(!firmwareSent(*model_));

    press(5);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(vorn.acked.load(), 0);  // so the window ends the program
    QCOMPARE(vorn.updating.load(), 1);
}

void FirmwareFormTest::aHubThatVanishesShowsTheFailureAndMayBeClosed() {
    connectHub(2);
    // The hub goes away in the middle of the transfer, after the old firmware has been left.
    model_->firmware().vanishAfterPacket(20);
    auto form = openForm();
    QVERIFY(form);
    press(5);
    QTRY_COMPARE(label(4)->text(), QString("Update failed: the hub disconnected"));
    QVERIFY(label(3)->isVisible());
    // running() stays true after this failure, so it does not tell whether the dialog may be
    // closed: the click below closes it all the same.
    QVERIFY(form->running());
    QCOMPARE(vorn.acked.load(), 0);
    click(2);
    QTRY_VERIFY(!form->isVisible());
}

// A hub that takes 8 s to restart: after the 5 s pause the dialog says it waits, then the
// update goes on to its end.
void FirmwareFormTest::aSlowRestartIsWaitedForAndSaysSo() {
    connectHub(0x0200);
    hub_->setRestartTime(8000);
    Gate& gate = *gate_;
    // Lets only the first search step stop at the gate. It is used on the transfer's thread alone,
    // and the form, declared later, joins that thread before this variable goes.
    bool held = false;
    clock_->onSleep = [&] {
        // The clock does not wait, so the hub's restart time has to be moved on by the length of
        // each pause. After the 5000 ms pause, 3000 of the 8000 ms are left, and the search steps
        // use them up.
        hub_->advance(clock_->sleeps().back());
        if (clock_->sleeps().back() == firmware::kRestartSearchStepMs && !held) {
            held = true;
            gate.hold();
        }
    };
    auto form = openForm();
    QVERIFY(form);
    const std::unique_ptr<Gate, void (*)(Gate*)> release(&gate, [](Gate* g) { g->open(); });
    press(5);
    QTRY_VERIFY(gate.waiting());
    QTRY_COMPARE(label(4)->text(), QString("Waiting for the hub to restart"));
    QCOMPARE(label(4)->y(), 100);
    QVERIFY(std::abs(label(4)->x() * 2 + label(4)->width() - 330) <= 1);  // centred

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    QTRY_COMPARE(label(5)->backColor(), kAccent);
    QCOMPARE(label(4)->text(), QString("Updating"));
    QCOMPARE(model_->release(), 0x0400);
}

void FirmwareFormTest::closeButtonSwapsItsPictures() {
    // Fails instead of skipping: without the pictures the comparisons below would prove nothing.
    if (!fs::exists(imagesPath("close_enter.png"))) QFAIL("the pictures are not built");
    connectHub(0x0300);
    auto form = openForm();
    QVERIFY(form);
    const auto showing = [](const char* name) {
        // Equal keys mean the same shared picture, not merely equal pixels, so this relies on
        // loadPicture() giving out one copy for each name.
        return label(2)->picture().cacheKey() == loadPicture(name).cacheKey();
    };
    QVERIFY(showing("close_normal.png"));
    // The pointer is first put elsewhere, so that the next move really enters the close button.
    QTest::mouseMove(label(4), QPoint(2, 2));
    QTest::mouseMove(label(2), QPoint(10, 10));
    QTRY_VERIFY(showing("close_enter.png"));
    QTest::mousePress(label(2), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(showing("close_pressed.png"));
    QTest::mouseRelease(label(2), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(form->isVisible());
    QTest::mouseMove(label(4), QPoint(2, 2));
    QTRY_VERIFY(showing("close_normal.png"));
}

void FirmwareFormTest::dragsByItsBackground() {
    connectHub(0x0300);
    auto form = openForm();
    QVERIFY(form);
    form->move(200, 150);
    QTRY_COMPARE(form->pos(), QPoint(200, 150));
    QTest::mousePress(label(0), Qt::LeftButton, {}, QPoint(50, 40));
    QVERIFY(form->mouse_down);
    QCOMPARE(form->mouse_location_to_controller, QPoint(50, 40));
    QTest::mouseMove(label(0), QPoint(90, 70));
    // The screen position (200 + 90, 150 + 70), less the press position, less one pixel.
    QTRY_COMPARE(form->pos(), QPoint(239, 179));
    // The label has moved along with the window, so this point is again under the pointer to
    // within a pixel: 239 + 50 = 289 against 290 across.
    QTest::mouseRelease(label(0), Qt::LeftButton, {}, QPoint(50, 40));
    QVERIFY(!form->mouse_down);
}

void FirmwareFormTest::runFirmwareDialogShowsItModallyUntilClosed() {
    connectHub(2);
    bool wasModal = false;
    QTimer driver;
    driver.setInterval(5);
    // runFirmwareDialog() blocks in its own event loop, so only a timer can act meanwhile. The
    // labels are touched only once the modal form is found. Label 3 visible means it still asks,
    // and the press starts the update; hidden and no longer running means it is finished, and the
    // press closes it. In between nothing is pressed.
    connect(&driver, &QTimer::timeout, this, [&] {
        auto* form = qobject_cast<Cfirmware_form*>(QApplication::activeModalWidget());
        if (form == nullptr) return;
        wasModal = form->isModal();
        if (label(3)->isVisible())
            press(5);
        else if (!form->running())
            press(5);
    });
    driver.start();
    runFirmwareDialog(nullptr);
    driver.stop();
    QVERIFY(wasModal);
    QCOMPARE(vorn.acked.load(), 1);
    QCOMPARE(model_->release(), 0x0400);
    QCOMPARE(Cfirmware_form::l[0], nullptr);
}

void FirmwareFormTest::keyboardOffersNoControlWhileItRuns() {
    connectHub(0x0200);
    Gate& gate = *gate_;
    clock_->onSleep = [&gate] { gate.hold(); };
    auto form = openForm();
    QVERIFY(form);
    const std::unique_ptr<Gate, void (*)(Gate*)> release(&gate, [](Gate* g) { g->open(); });
    // Asking: "Update" has the keys; the close button does nothing yet, so Tab skips it.
    QCOMPARE(QApplication::focusWidget(), label(5));
    QCOMPARE(a11y::focusChain(form.get()), QList<QWidget*>{label(5)});
    // Kept for the whole test: its state is asked again during the transfer and must then say
    // disabled.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(label(5));
    QCOMPARE(button->role(), QAccessible::PushButton);
    QCOMPARE(button->text(QAccessible::Name), QString("Update"));

    QTest::keyClick(label(5), Qt::Key_Return);
    QTRY_VERIFY(gate.waiting());
    // Running: no control at all, and keys change nothing.
    QVERIFY(a11y::focusChain(form.get()).isEmpty());
    QVERIFY(button->state().disabled);
    QTest::keyClick(label(5), Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QTest::qWait(20);
    QVERIFY(form->isVisible());
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    // The close button joins the chain, ahead of the main one, once it can be used. The extra
    // parentheses keep the comma in the list from splitting the macro's arguments.
    QTRY_COMPARE(a11y::focusChain(form.get()), (QList<QWidget*>{label(2), label(5)}));
}

void FirmwareFormTest::exitAfterAFailureIsAButtonForTheKeyboard() {
    fs::remove(dir_ / "files" / firmware::kAppImageName);
    connectHub(2);
    auto form = openForm();
    QVERIFY(form);
    QTest::keyClick(label(5), Qt::Key_Return);
    QTRY_COMPARE(label(6)->text(), QString("Exit"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(label(5));
    // The name read out follows the caption, a separate label inside the button, so it has to
    // change along with it.
    QCOMPARE(button->text(QAccessible::Name), QString("Exit"));
    QVERIFY(!button->state().disabled);
    QCOMPARE(a11y::focusChain(form.get()), (QList<QWidget*>{label(2), label(5)}));
    // The press that failed does not also close; Space on "Exit" does, as its click.
    QVERIFY(form->isVisible());
    QTest::keyClick(label(5), Qt::Key_Space);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(vorn.acked.load(), 0);
}

// Creates the application object before the first test, which the widgets need. The .moc include
// is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(FirmwareFormTest)
#include "firmware_form_test.moc"
