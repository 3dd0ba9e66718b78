// The presets area of the real settings page against the in-process hub: New, Save, Load,
// Delete and the preset list, driven through the page's labels and the name dialog.

#include <QFontMetrics>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/base/paths.h"
#include "core/base/state_file.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/pending_load.h"
#include "core/presets/presets.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/save_as_form.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCar = "Touring Coupe";  // car 0 of the shipped catalogue

// Reads the file in binary through to its end, so zero bytes and carriage returns compare exactly.
// A file that cannot be opened gives an empty string, which makes a later comparison with a full
// tail fail.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the page looks at it. An existing file is truncated first.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The part of the flash image that a preset file holds: kPresetSize bytes from kPresetOffset, with
// the start-up effect and the configuration name in it. Most tests check a saved or loaded file
// against this slice.
std::string tailOf(const SVorn_Flash& f) {
    return {reinterpret_cast<const char*>(flashBytes(f)) + kPresetOffset, kPresetSize};
}

// Takes all kNameSize bytes instead of stopping at the first zero, so a comparison also covers the
// padding and works for a field filled to its last byte.
std::string nameField(const SVorn_Flash& f) { return {f.config_name, kNameSize}; }

// Position of the start-up effect counted from the start of a preset file, not from the start of
// the flash image. The name field begins at the next byte.
constexpr std::size_t kEffectInFile = offsetof(SVorn_Flash, animation) - kPresetOffset;

// A preset file whose bytes differ from the hub's demo configuration; its effect is one
// the page shows as it is (it clamps larger ones).
std::string presetBytes(std::size_t length, int seed) {
    std::string bytes(length, '\0');
    // The values rise by 3 and wrap at 256: seed 40 gives 40, 43, 46 and reaches 0 at index 72.
    // Two different seeds used here differ at every index but the effect's, so a mix of two files
    // shows up.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + 3 * i);
    // The guard keeps the write inside the string when the requested file is too short to reach
    // the effect byte.
    if (length > kEffectInFile) bytes[kEffectInFile] = 3;
    return bytes;
}

// Builds a driver for the name dialog that types the name and clicks OK. The name is captured by
// value because the returned function outlives this call.
std::function<void(Csave_as_form&)> typeThenOk(const QString& name) {
    return [name](Csave_as_form& form) {
        QTest::keyClicks(Csave_as_form::textbox, name);
        QTest::mouseClick(form.l[3], Qt::LeftButton, {}, QPoint(5, 5));
    };
}

// The same entry confirmed with the Return key. It leaves a line break in the stored name that the
// OK click does not, so the two ways need separate expectations.
std::function<void(Csave_as_form&)> typeThenEnter(const QString& name) {
    return [name](Csave_as_form&) {
        QTest::keyClicks(Csave_as_form::textbox, name);
        QTest::keyClick(Csave_as_form::textbox, Qt::Key_Return);
    };
}

}  // namespace

// Each test gets a fresh folder tree, hub model and main window from init() and starts on the
// settings page with an empty request log. The usual pattern is to write preset files into car_,
// leave and re-enter the page so that it lists them, act through the labels, and then compare four
// places: the global flash image, the model's configuration, the requests received and the files
// on disk. Changing a file or flash without re-entering leaves the page showing its earlier state,
// which some tests do on purpose.
class PresetsActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void emptyFolderShowsNoRowsAndTheImageName();
    void newStoresTheNameSendsItAndListsThePreset_data();
    void newStoresTheNameSendsItAndListsThePreset();
    void newOverAnExistingNameReplacesIt();
    void newClosedWithoutConfirmingChangesNothing();
    void loadSendsThePresetAndRewritesItsFile();
    void aCutLoadIsCompletedWhenTheSameHubIsBack_data();
    void aCutLoadIsCompletedWhenTheSameHubIsBack();
    void aCutLoadMetByAnotherHubIsToldOnThePage();
    void aCutLoadOutlivesTheWindow_data();
    void aCutLoadOutlivesTheWindow();
    void loadOfAShortOrLongFile_data();
    void loadOfAShortOrLongFile();
    void loadOfALongNameKeeps49Bytes();
    void loadOfAVanishedFileChangesNothing();
    void saveWritesTheHeadNameWithoutLineBreaks();
    void deleteOfTheLastPresetLeavesAnEmptyList();
    void releaseOnTheBinLoadsNothing();
    void namesThatCannotBeAFileAreRefused_data();
    void namesThatCannotBeAFileAreRefused();
    void saveWithoutANameWritesNothing();
    void missingCarFolder();
    void failuresAreSaidUnderThePresets();

  private:
    // Valid only while window_ lives. A test that replaces the window has to fetch the panel and
    // its labels again afterwards.
    Csetting_panel* panel() const { return window_->setting_panel.get(); }
    Ccombobox& presets() const { return panel()->combobox2; }
    QString head() const { return presets().item1.l[1]->text(); }
    QStringList shown() const { return presets().str; }
    void enterPage();
    void leavePage() { QTest::mouseClick(panel()->l[1], Qt::LeftButton, {}, QPoint(5, 5)); }
    void newPreset(std::function<void(Csave_as_form&)> driver);
    void save();
    void openList();
    void loadRow(int r);
    std::vector<HidData_t> writes() const;
    std::set<fs::path> tree() const;

    fs::path dir_;
    fs::path car_;
    std::optional<TestClock> clock_;
    // The hub is built on a reference to the model, and the guard and window come after it.
    // Declared in this order, the members are also destroyed with the window first and the model
    // last.
    std::unique_ptr<HubModel> model_;
    std::shared_ptr<InProcessHub> hub_;
    std::optional<LinkGuard> guard_;
    std::unique_ptr<VORN_HUB_STUDIO::VORN_HUB_STUDIO> window_;
};

void PresetsActionsTest::init() {
    // The process id keeps test programs running at the same time out of each other's folders;
    // remove_all clears what an earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("vorn-presets-ui-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "files");
    const char* images = std::getenv("VORN_TEST_IMAGES");
    if (images == nullptr || !fs::exists(images)) QFAIL("the generated pictures are missing");
    fs::create_directory_symlink(images, dir_ / "images");
    for (const auto& e : fs::directory_iterator(VORN_SHIPPED_FILES))
        fs::copy(e.path(), dir_ / "files");
    car_ = dir_ / "files" / kCar;
    // The car's own folder starts empty, so a preset found there later was written by the test or
    // by the page.
    fs::create_directory(car_);
    setProgramDir(dir_);
    qputenv("VORN_HUB_SERVER", "");
    // The kept Load lives below XDG_STATE_HOME. The variable has to be set before
    // resetPendingLoad() runs, so that the reset and the tests work inside dir_ and not in the
    // user's own state folder.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir_ / "state").string()));

    clock_.emplace();
    resetPendingLoad();
    model_ = std::make_unique<HubModel>();
    hub_ = std::make_shared<InProcessHub>(*model_);
    guard_.emplace(hub_);
    window_ = std::make_unique<VORN_HUB_STUDIO::VORN_HUB_STUDIO>();
    window_->show();
    // The window reads the hub through the event loop, so this waits for the version text before
    // the image is compared. Entering the page earlier could show a half-read configuration.
    QTRY_COMPARE(Chome_panel::l[5]->text(), QString("V4"));
    const SVorn_Flash hub = model_->config();
    QVERIFY(!window_->data_ready);
    QCOMPARE(std::memcmp(&flash, &hub, sizeof flash), 0);
    enterPage();
    // Drops the requests of the start-up read, so that a test's counts begin at zero.
    model_->clearReceived();
}

// Tears down in the reverse order of init(): the window goes while its link still exists, and the
// hub before the model it refers to. The folder goes last, and remove_all deletes the images link
// itself without following it to the shared pictures.
void PresetsActionsTest::cleanup() {
    // Removes a driver that no dialog has picked up, so that it cannot act in the next test.
    Csave_as_form::setNextDriver(nullptr);
    window_.reset();
    guard_.reset();
    hub_.reset();
    model_.reset();
    clock_.reset();
    setProgramDir({});
    fs::remove_all(dir_);
}

void PresetsActionsTest::enterPage() {
    QTest::mouseClick(Chome_panel::l[6], Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(panel()->pageShown());
}

// The driver has to be in place before the click, since it is what operates the name dialog that
// the click opens. The tests check the outcome as soon as this returns.
void PresetsActionsTest::newPreset(std::function<void(Csave_as_form&)> driver) {
    Csave_as_form::setNextDriver(std::move(driver));
    QTest::mouseClick(panel()->l[4], Qt::LeftButton, {}, QPoint(5, 5));
}

// Press and release are sent apart to see the colour of each state. Labels 5 and 10 change
// together because they make up one button.
void PresetsActionsTest::save() {
    QTest::mousePress(panel()->l[5], Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(panel()->l[5]->backColor(), QColor(249, 164, 0));
    QCOMPARE(panel()->l[10]->backColor(), QColor(249, 164, 0));
    QTest::mouseRelease(panel()->l[5], Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(panel()->l[5]->backColor(), QColor(255, 184, 0));
    QCOMPARE(panel()->l[10]->backColor(), QColor(255, 184, 0));
}

void PresetsActionsTest::openList() {
    QTest::mouseClick(presets().item1.l[0], Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(presets().isOpen());
}

void PresetsActionsTest::loadRow(int r) {
    openList();
    // The row is checked before it is used, since an unlisted preset would give a null pointer in
    // the next line.
    QVERIFY(presets().row(r));
    QTest::mouseClick(presets().row(r)->l[1], Qt::LeftButton);
}

// Keeps the write requests in the order they arrived and leaves out the rest, so reads made by the
// page do not disturb the counts.
std::vector<HidData_t> PresetsActionsTest::writes() const {
    std::vector<HidData_t> out;
    for (const HidData_t& r : model_->received()) {
        if (r.type == kTypeWrite) out.push_back(r);
    }
    return out;
}

// Collects paths only, not contents. It starts at dir_ so that a file escaping the car's folder is
// seen too, and the iterator does not descend into the linked images folder.
std::set<fs::path> PresetsActionsTest::tree() const {
    std::set<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) all.insert(e.path());
    return all;
}

void PresetsActionsTest::emptyFolderShowsNoRowsAndTheImageName() {
    QVERIFY(shown().isEmpty());
    QVERIFY(presets().item.empty());
    QCOMPARE(head(), QString("Sprint setup"));

    // Only the image in memory is cleared. The page takes the head's text from it on entry, so
    // leaving and entering again is what empties the head.
    std::memset(flash.config_name, 0, kNameSize);
    leavePage();
    enterPage();
    QVERIFY(presets().item.empty());
    QCOMPARE(head(), QString());
}

void PresetsActionsTest::newStoresTheNameSendsItAndListsThePreset_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("OK") << false << QByteArray("abc") + QByteArray(47, '\0');
    // Return leaves its line break in the field: 3 letters, 2 break bytes and 45 zeros fill the 50
    // bytes. With OK it is 3 letters and 47 zeros.
    QTest::newRow("Enter") << true << QByteArray("abc\r\n") + QByteArray(45, '\0');
}

void PresetsActionsTest::newStoresTheNameSendsItAndListsThePreset() {
    QFETCH(bool, byEnter);
    QFETCH(QByteArray, field);
    const SVorn_Flash before = flash;
    newPreset(byEnter ? typeThenEnter("abc") : typeThenOk("abc"));

    QCOMPARE(QByteArray(flash.config_name, kNameSize), field);
    const std::vector<HidData_t> sent = writes();
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(sent[0].command, kWriteName);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent[0].data), kNameSize), field);
    QCOMPARE(QByteArray(model_->config().config_name, kNameSize), field);

    // Only the name changed; the file holds the tail with it, under a name without breaks.
    QCOMPARE(std::memcmp(&flash, &before, offsetof(SVorn_Flash, config_name)), 0);
    QCOMPARE(bytesOf(car_ / "abc"), tailOf(flash));
    // One entry proves that the Enter case did not also create a file whose name contains the line
    // break.
    QCOMPARE(std::distance(fs::directory_iterator(car_), fs::directory_iterator()),
             std::ptrdiff_t(1));
    QCOMPARE(shown(), QStringList{"abc"});
    QCOMPARE(head(), QString("abc"));
    QCOMPARE(presets().item1.text, QString("abc"));
    // The text box and the flag are static and shared by successive dialogs, so they must be back
    // at rest before the next one opens.
    QVERIFY(Csave_as_form::textbox->text().isEmpty());
    QVERIFY(!Csave_as_form::savef);
}

void PresetsActionsTest::newOverAnExistingNameReplacesIt() {
    writeBytes(car_ / "abc", presetBytes(kPresetSize, 9));
    writeBytes(car_ / "other", presetBytes(kPresetSize, 5));
    leavePage();
    enterPage();
    QCOMPARE(shown().size(), qsizetype(2));

    newPreset(typeThenOk("abc"));
    // New stores the present configuration, so the old bytes of the file are gone, and the
    // neighbouring preset keeps its own.
    QCOMPARE(bytesOf(car_ / "abc"), tailOf(flash));
    QCOMPARE(bytesOf(car_ / "other"), presetBytes(kPresetSize, 5));
    const QStringList names = shown();
    // Compared as a set because the test makes no demand on the order of the list. The size check
    // before it rules out a missing row at the start.
    QCOMPARE(std::set<QString>(names.begin(), names.end()), (std::set<QString>{"abc", "other"}));
}

void PresetsActionsTest::newClosedWithoutConfirmingChangesNothing() {
    const SVorn_Flash before = flash;
    newPreset([](Csave_as_form& form) {
        QTest::keyClicks(Csave_as_form::textbox, "abc");
        // Label 2 closes the dialog without confirming, where label 3 is OK. The typed text must
        // not reach the image, the hub or the disk.
        QTest::mouseClick(form.l[2], Qt::LeftButton, {}, QPoint(5, 5));
    });
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QVERIFY(writes().empty());
    QVERIFY(fs::is_empty(car_));
    QCOMPARE(head(), QString("Sprint setup"));
    QVERIFY(Csave_as_form::textbox->text().isEmpty());
}

// The hub gone after some of the Load's 43 requests holds part old, part new; when it is
// back, the whole Load goes out again after the full read and the page shows the preset.
void PresetsActionsTest::aCutLoadIsCompletedWhenTheSameHubIsBack_data() {
    QTest::addColumn<int>("cutAfter");
    QTest::newRow("first request") << 1;
    QTest::newRow("request 18") << 18;
    // The name is the last of the 43 requests, so a cut after 42 leaves the hub with all the other
    // requests done and still its old name.
    QTest::newRow("request 42") << 42;
}

void PresetsActionsTest::aCutLoadIsCompletedWhenTheSameHubIsBack() {
    QFETCH(int, cutAfter);
    writeBytes(car_ / "abc", presetBytes(kPresetSize, 40));
    leavePage();
    enterPage();
    const SVorn_Flash before = model_->config();
    hub_->vanishAfterWrites(cutAfter);

    loadRow(0);
    QCOMPARE(writes().size(), std::size_t(cutAfter));
    QVERIFY(loadPending());
    SVorn_Flash mixed = model_->config();
    // A single request need not have changed anything in the compared part of the hub, so only the
    // later cuts must show a mix.
    QVERIFY(tailOf(mixed) != tailOf(before) || cutAfter == 1);
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    // Cleared before the hub returns, so the count below covers the second sending alone. After a
    // cut at 18 it must be 43, not the 25 that were outstanding.
    model_->clearReceived();
    hub_->plug();

    QTRY_COMPARE(writes().size(), std::size_t(43));
    QTRY_COMPARE(head(), QString("abc\r"));
    QVERIFY(!loadPending());
    SVorn_Flash hub = model_->config();
    hub.animation = flash.animation;  // SetAll does not carry the start-up effect
    QCOMPARE(tailOf(hub), tailOf(flash));
    // The file was rewritten by the Load with the name it gave, so hub, image and file agree once
    // the effect is set aside.
    QCOMPARE(tailOf(hub), bytesOf(car_ / "abc"));
    QVERIFY(!panel()->load_notice->isVisible());
}

void PresetsActionsTest::aCutLoadMetByAnotherHubIsToldOnThePage() {
    writeBytes(car_ / "abc", presetBytes(kPresetSize, 40));
    leavePage();
    enterPage();
    hub_->vanishAfterWrites(18);
    loadRow(0);
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    SVorn_Flash other = model_->config();
    // The user name is what makes this count as another hub here. The 15 bytes are the 14
    // characters and their terminating zero.
    std::memcpy(other.user_name, "another driver", 15);
    model_->setConfig(other);
    model_->clearReceived();
    hub_->plug();

    QTRY_VERIFY(panel()->load_notice->isVisible());
    QVERIFY(writes().empty());  // another hub's configuration is not touched
    QVERIFY(!loadPending());
    const MyLabel* notice = panel()->load_notice;
    QCOMPARE(notice->text(), QString("The Load did not finish: load the preset again"));
    // The text is measured in the label's own font, so a longer wording that would be cut off
    // fails here.
    QVERIFY(QFontMetrics(notice->font()).horizontalAdvance(notice->text()) <= notice->width());

    // The next Load that goes through takes the notice away.
    loadRow(0);
    QVERIFY(!panel()->load_notice->isVisible());
}

// The window closed while it waits for the hub to come back from a cut Load: the next
// start completes the Load on the same hub (there at the start or plugged in later), and
// tells on the page when another hub is there or the kept Load is damaged.
void PresetsActionsTest::aCutLoadOutlivesTheWindow_data() {
    QTest::addColumn<QString>("next");
    QTest::newRow("same hub at the start") << "same";
    QTest::newRow("same hub plugged in later") << "later";
    QTest::newRow("another hub") << "other";
    QTest::newRow("damaged kept Load") << "damaged";
}

void PresetsActionsTest::aCutLoadOutlivesTheWindow() {
    QFETCH(QString, next);
    writeBytes(car_ / "abc", presetBytes(kPresetSize, 40));
    leavePage();
    enterPage();
    const SVorn_Flash before = model_->config();
    hub_->vanishAfterWrites(18);
    loadRow(0);
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QVERIFY(fs::is_regular_file(pendingLoadFile()));
    QVERIFY(pendingLoadFile().string().rfind((dir_ / "state").string(), 0) == 0);

    // A new process: nothing of the Load in memory, the image as at a start.
    window_.reset();
    resetFlash();
    // The file's bytes are read before the reset and written back after it. Memory is then empty
    // while the file is as the closed window left it, whatever the reset does to the file.
    const std::string kept = bytesOf(pendingLoadFile());
    resetPendingLoad();
    writeBytes(pendingLoadFile(), kept);
    if (next == "other") {
        SVorn_Flash other = model_->config();
        std::memcpy(other.user_name, "another driver", 15);
        model_->setConfig(other);
    }
    if (next == "damaged")
        writeBytes(pendingLoadFile(), std::string(statefile::kHeaderSize + sizeof flash, '\0'));
    model_->clearReceived();
    // In the "later" case the window starts without a hub, and the Load must still be pending when
    // the hub is plugged in.
    if (next != "later") hub_->plug();
    window_ = std::make_unique<VORN_HUB_STUDIO::VORN_HUB_STUDIO>();
    window_->show();
    if (next == "later") {
        QTRY_VERIFY(Chome_panel::l[14]->isVisible());
        QVERIFY(loadPending());
        hub_->plug();
    }
    QTRY_COMPARE(Chome_panel::l[5]->text(), QString("V4"));
    enterPage();
    const MyLabel* notice = panel()->load_notice;
    if (next == "same" || next == "later") {
        QTRY_COMPARE(writes().size(), std::size_t(43));
        SVorn_Flash hub = model_->config();
        const std::string file = bytesOf(car_ / "abc");
        // The hub keeps its own effect, so the file's value is put in before the comparison. Any
        // other difference still fails.
        hub.animation = static_cast<std::uint8_t>(file[kEffectInFile]);  // not sent by SetAll
        QCOMPARE(tailOf(hub), file);
        QVERIFY(tailOf(hub) != tailOf(before));
        QCOMPARE(head(), QString("abc\r"));
        QVERIFY(!notice->isVisible());
    } else {
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(writes().empty());  // nothing sent that was not meant for this hub
        QCOMPARE(notice->text(), QString("The last Load did not finish: the hub may hold a mix"));
        QVERIFY(QFontMetrics(notice->font()).horizontalAdvance(notice->text()) <= notice->width());
    }
    QVERIFY(!loadPending());
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    QVERIFY(!fs::exists(fs::symlink_status(pendingLoadFile())));
    int aside = 0;
    for (const auto& e : fs::directory_iterator(pendingLoadFile().parent_path()))
        aside += e.path().filename().string().rfind("load.bad-", 0) == 0 ? 1 : 0;
    QCOMPARE(aside, next == "damaged" ? 1 : 0);
}

void PresetsActionsTest::loadSendsThePresetAndRewritesItsFile() {
    // The file holds another name and an effect the hub does not have.
    std::string file = presetBytes(kPresetSize, 40);
    // The name field starts right after the effect byte. The stale name in the file must lose to
    // the file's own name, which the checks below expect as "abc" with a carriage return.
    std::memcpy(file.data() + kEffectInFile + 1, "stale\0", 6);
    writeBytes(car_ / "abc", file);
    const std::uint8_t hubEffect = model_->config().animation;
    leavePage();
    enterPage();

    loadRow(0);
    QVERIFY(!presets().isOpen());
    QCOMPARE(nameField(flash), std::string("abc\r") + std::string(46, '\0'));
    // The comparison stops after the effect byte, because the name behind it is replaced by the
    // Load.
    QCOMPARE(tailOf(flash).substr(0, kEffectInFile + 1), file.substr(0, kEffectInFile + 1));
    QCOMPARE(head(), QString("abc\r"));

    const std::vector<HidData_t> sent = writes();
    QCOMPARE(sent.size(), std::size_t(43));
    // The name goes last, after the settings it belongs to; the cut-Load tests rely on this order.
    QCOMPARE(sent.back().command, kWriteName);
    QCOMPARE(std::string(reinterpret_cast<const char*>(sent.back().data), kNameSize),
             nameField(flash));
    // The hub now holds the preset, except the start-up effect, which SetAll does not carry.
    SVorn_Flash hub = model_->config();
    QCOMPARE(hub.animation, hubEffect);
    QCOMPARE(flash.animation, std::uint8_t(3));
    hub.animation = flash.animation;
    QCOMPARE(tailOf(hub), tailOf(flash));

    // The Load writes the file back, so the stale name inside it is gone as well.
    QCOMPARE(bytesOf(car_ / "abc"), tailOf(flash));
    QCOMPARE(shown(), QStringList{"abc"});

    // Save after Load writes the same file again, without the carriage return in its name.
    save();
    QCOMPARE(head(), QString("abc"));
    QCOMPARE(bytesOf(car_ / "abc"), tailOf(flash));
    QCOMPARE(std::distance(fs::directory_iterator(car_), fs::directory_iterator()),
             std::ptrdiff_t(1));
}

void PresetsActionsTest::loadOfAShortOrLongFile_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("60 bytes") << 60;
    QTest::newRow("200 bytes") << 200;
}

// A short file replaces only as many bytes as it has, and a long one no more than kPresetSize. The
// Load then writes the file back at full length.
void PresetsActionsTest::loadOfAShortOrLongFile() {
    QFETCH(int, length);
    const std::string file = presetBytes(static_cast<std::size_t>(length), 77);
    writeBytes(car_ / "p", file);
    leavePage();
    enterPage();
    const SVorn_Flash before = flash;

    loadRow(0);
    const std::size_t read = std::min<std::size_t>(static_cast<std::size_t>(length), kPresetSize);
    for (std::size_t i = 0; i < sizeof flash; ++i) {
        // The name field is set from the file name, so it is left out of the byte loop and checked
        // as a whole below.
        if (i >= offsetof(SVorn_Flash, config_name)) break;
        // With 60 bytes, the image from kPresetOffset up to offset 59 beyond it comes from the
        // file, and everything outside that span keeps its earlier value.
        const std::uint8_t expected = i >= kPresetOffset && i < kPresetOffset + read
                                          ? static_cast<std::uint8_t>(file[i - kPresetOffset])
                                          : flashBytes(before)[i];
        QCOMPARE(flashBytes(flash)[i], expected);
    }
    QCOMPARE(nameField(flash), std::string("p\r") + std::string(48, '\0'));
    QCOMPARE(bytesOf(car_ / "p"), tailOf(flash));
}

void PresetsActionsTest::loadOfALongNameKeeps49Bytes() {
    const std::string name = "A preset whose name runs well past forty-nine bytes";
    QVERIFY(name.size() > 49);
    writeBytes(car_ / name, presetBytes(kPresetSize, 1));
    leavePage();
    enterPage();
    loadRow(0);
    // The name has 51 bytes, so the final "es" is dropped. The 49 kept bytes and the carriage
    // return fill the field completely, with no room for a terminating zero.
    QCOMPARE(nameField(flash), name.substr(0, 49) + "\r");
    QCOMPARE(head(), QString::fromStdString(name.substr(0, 49) + "\r"));
    // Only the name in the field is shortened. The file that is written back is still found under
    // its full name.
    QCOMPARE(bytesOf(car_ / name), tailOf(flash));
}

void PresetsActionsTest::loadOfAVanishedFileChangesNothing() {
    writeBytes(car_ / "gone", presetBytes(kPresetSize, 2));
    leavePage();
    enterPage();
    // Removed after the page has listed it, so the row is still there to click. The failed read
    // must leave image, hub and head alone, and must not create the file again.
    fs::remove(car_ / "gone");
    const SVorn_Flash before = flash;
    loadRow(0);
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QVERIFY(writes().empty());
    QVERIFY(!fs::exists(car_ / "gone"));
    QCOMPARE(head(), QString("Sprint setup"));
}

void PresetsActionsTest::saveWritesTheHeadNameWithoutLineBreaks() {
    // Puts the name in the form a Load leaves it, with a carriage return at the end, as the head
    // shows after re-entry.
    setLoadedName(flash, "Sprint setup");
    leavePage();
    enterPage();
    QCOMPARE(head(), QString("Sprint setup\r"));
    save();
    QCOMPARE(head(), QString("Sprint setup"));
    QCOMPARE(presets().item1.text, QString("Sprint setup"));
    const std::string first = bytesOf(car_ / "Sprint setup");
    QCOMPARE(first, tailOf(flash));
    save();
    QCOMPARE(bytesOf(car_ / "Sprint setup"), first);
    QCOMPARE(std::distance(fs::directory_iterator(car_), fs::directory_iterator()),
             std::ptrdiff_t(1));
    // Save works on the disk alone and sends nothing to the hub.
    QVERIFY(writes().empty());
    // The list follows at its next refresh.
    QVERIFY(shown().isEmpty());
    leavePage();
    enterPage();
    QCOMPARE(shown(), QStringList{"Sprint setup"});
}

void PresetsActionsTest::deleteOfTheLastPresetLeavesAnEmptyList() {
    writeBytes(car_ / "only", presetBytes(kPresetSize, 4));
    leavePage();
    enterPage();
    const SVorn_Flash before = flash;
    openList();
    // Deleting happens on the press already, without a release. The configuration in use stays,
    // even though its list is now empty.
    QTest::mousePress(presets().row(0)->l[2], Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!fs::exists(car_ / "only"));
    QVERIFY(shown().isEmpty());
    QVERIFY(presets().item.empty());
    QCOMPARE(head(), QString("Sprint setup"));
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QVERIFY(writes().empty());
    // The list may close a moment later through the event loop, so this waits where the checks
    // above do not.
    QTRY_VERIFY(!presets().isOpen());
}

void PresetsActionsTest::releaseOnTheBinLoadsNothing() {
    writeBytes(car_ / "keep", presetBytes(kPresetSize, 6));
    leavePage();
    enterPage();
    openList();
    // Makes sure that label 2 really is the bin before the release is tried on it.
    QCOMPARE(presets().row(0)->l[2]->picture().toImage(), loadPicture("bin.png").toImage());
    const SVorn_Flash before = flash;
    // A release without a press, on a row that would load if clicked on its name. It must neither
    // load nor delete.
    QTest::mouseRelease(presets().row(0)->l[2], Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QVERIFY(writes().empty());
    QVERIFY(fs::exists(car_ / "keep"));
}

// Names that would leave the car's folder or are not plain file names: "../x" would land in files
// beside it, "a/b" in a subfolder, and "." and ".." are folders themselves.
void PresetsActionsTest::namesThatCannotBeAFileAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("../x") << QStringLiteral("../x");
    QTest::newRow("a/b") << QStringLiteral("a/b");
    QTest::newRow("..") << QStringLiteral("..");
    QTest::newRow(".") << QStringLiteral(".");
    QTest::newRow("backslash") << QStringLiteral("..\\x");
}

void PresetsActionsTest::namesThatCannotBeAFileAreRefused() {
    QFETCH(QString, name);
    writeBytes(car_ / "keep", presetBytes(kPresetSize, 8));
    leavePage();
    enterPage();
    const std::set<fs::path> before = tree();

    // The dialog refuses the name and stays open: no file, no new name for the hub.
    bool stayedOpen = false;
    newPreset([&](Csave_as_form& form) {
        typeThenOk(name)(form);
        // Read inside the driver, while the dialog is still there to be asked. Both the visible
        // form and the refusal text are needed to show that OK did not close it.
        stayedOpen = form.isVisible() && Csave_as_form::text() == Csave_as_form::kRefused;
    });
    QVERIFY(stayedOpen);
    QCOMPARE(tree(), before);
    QCOMPARE(shown(), QStringList{"keep"});
    QCOMPARE(QString::fromLocal8Bit(flash.config_name), QString("Sprint setup"));
    QVERIFY(writes().empty());

    // A hub that already holds such a name: Save with it in the head refuses it as well.
    setConfigName(flash, name.toStdString());
    leavePage();
    enterPage();
    QCOMPARE(head(), name);
    save();
    QCOMPARE(tree(), before);
    // tree() compares paths only, so the content of the existing preset is checked separately.
    QCOMPARE(bytesOf(car_ / "keep"), presetBytes(kPresetSize, 8));
}

void PresetsActionsTest::saveWithoutANameWritesNothing() {
    std::memset(flash.config_name, 0, kNameSize);
    leavePage();
    enterPage();
    // Taken after re-entering, so that anything the page itself writes on entry is not blamed on
    // Save.
    const std::set<fs::path> before = tree();
    save();
    QCOMPARE(tree(), before);
}

void PresetsActionsTest::missingCarFolder() {
    // A missing folder must look like an empty one to the page, with no rows and the image's name
    // in the head.
    fs::remove_all(car_);
    leavePage();
    enterPage();
    QVERIFY(shown().isEmpty());
    QCOMPARE(head(), QString("Sprint setup"));
    // Saving makes the car's folder rather than losing the preset.
    save();
    QCOMPARE(bytesOf(car_ / "Sprint setup"), tailOf(flash));
}

void PresetsActionsTest::failuresAreSaidUnderThePresets() {
    MyLabel* note = panel()->preset_note;
    QVERIFY(note && !note->isVisible());
    const auto says = [note](const char* text) {
        // Visibility counts as well as the text, because a hidden label can still hold an old
        // message.
        return note->isVisible() && note->text() == QString::fromLatin1(text);
    };

    // A folder where the preset's file would go: the save cannot replace it.
    fs::create_directory(car_ / "Sprint setup");
    save();
    QVERIFY2(says("Preset not saved: Is a directory"), qPrintable(note->text()));
    QCOMPARE(note->textColor(), QColor(255, 184, 0));
    // The note has to lie within the panel and clear of the Save button, so that it neither gets
    // cut off nor covers the button.
    QVERIFY(panel()->l[0]->rect().contains(note->geometry()));
    QVERIFY(!note->geometry().intersects(panel()->l[5]->geometry()));
    fs::remove(car_ / "Sprint setup");
    save();
    QVERIFY(!note->isVisible());  // the next success takes it away
    QCOMPARE(bytesOf(car_ / "Sprint setup"), tailOf(flash));

    // Gone between listing and the click.
    leavePage();
    enterPage();
    // The save above created this file and the page listed it on entry. Removing it now makes the
    // click meet a missing file.
    fs::remove(car_ / "Sprint setup");
    loadRow(0);
    QVERIFY2(says("Preset not loaded: No such file or directory"), qPrintable(note->text()));
    leavePage();
    enterPage();
    QVERIFY(!note->isVisible());  // a new visit starts clean

    writeBytes(car_ / "old", presetBytes(kPresetSize, 8));
    leavePage();
    enterPage();
    fs::remove(car_ / "old");
    openList();
    // The press alone triggers the deletion, which finds the file already gone and must say so.
    QTest::mousePress(presets().item[0].l[2], Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY2(says("Preset not deleted: No such file or directory"), qPrintable(note->text()));

    // The car's folder cannot be made: Save says why (New's dialog refuses such a folder).
    fs::remove_all(car_);
    // A plain file now has the folder's name, so creating the folder fails. The new message must
    // replace the one from the failed deletion.
    writeBytes(car_, "a file where the folder belongs");
    save();
    QVERIFY2(says("Preset not saved: File exists"), qPrintable(note->text()));
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(PresetsActionsTest)
#include "presets_actions_test.moc"
