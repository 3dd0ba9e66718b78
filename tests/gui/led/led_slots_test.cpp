// The fourteen colour slots shared by both LED panels: add, pick, delete, their menus, and
// the 140-byte slot file.

#define QTEST_QPA_MOUSE_HANDLING

#include <QDir>

#include "gui/led/led_fixture.h"

namespace {

// The 0 in the first member marks the slot as filled. The casts narrow without a range check, so
// s, v and reserved must fit in a byte.
Sslot filled(int h, int s, int v, int top, int left, int reserved = 0) {
    return Sslot{0,
                 std::uint16_t(h),
                 std::uint8_t(s),
                 std::uint8_t(v),
                 std::uint8_t(reserved),
                 std::uint16_t(top),
                 std::uint16_t(left)};
}

QByteArray fileOf(const std::array<Sslot, kColorSlots>& table,
                  int length = int(kColorSlotsFileSize)) {
    // The file is the table's raw bytes: fourteen slots of ten bytes each. A length of 139 cuts
    // the last byte of slot 13, and 150 adds ten bytes of 0x01. A length of 0 still gives a
    // non-null array, which the start-up test tells apart from a missing file.
    QByteArray bytes(reinterpret_cast<const char*>(table.data()), int(kColorSlotsFileSize));
    bytes.resize(length, char(0x01));
    return bytes;
}

std::array<Sslot, kColorSlots> allEmpty() {
    std::array<Sslot, kColorSlots> t{};
    // Value initialisation leaves this flag at 0, which would mean fourteen filled slots, so it
    // has to be set in each one.
    for (Sslot& s : t) s.empty = 1;
    return t;
}

const QImage& ring() {
    static const QImage image = PaintCircle(36, 1, Qt::white, Qt::transparent);
    return image;
}

bool plain(const Ccolor_slot& s) {
    return samePicture(s.base->picture(), loadPicture("slot.png").toImage());
}
bool highlighted(const Ccolor_slot& s) { return samePicture(s.base->picture(), ring()); }

Ccolor_slot& slotIn(Cled_panel& panel, int k) { return panel.color_slot[std::size_t(k)]; }

// A point on a slot's frame outside its disc.
constexpr QPoint kOnFrame{2, 2};

}  // namespace

// Each test gets a fresh rig from init, writes a slot file if it needs one, and then calls
// startUp. Clicks go to a slot's base (the frame) or slot (the colour disc); results are read from
// the global slot_data and color_id, the file, both panels and the reports sent to the hub.
class LedSlotsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { installVornFonts(); }
    void init() {
        rig = std::make_unique<LedRig>();
        QVERIFY2(rig->startLed(),
                 "needs VORN_TEST_IMAGES (the generated pictures) and the hub link");
    }
    void cleanup() { rig.reset(); }

    void startUpReadsTheFileOrKeepsTheBuiltInTable_data();
    void startUpReadsTheFileOrKeepsTheBuiltInTable();
    void addStoresColourAndCursorInBothPanelsAndTheFile();
    void frameOfAFilledSlotOnlyMovesTheSelection();
    void pickAppliesTheSlotInBothPanels_data();
    void pickAppliesTheSlotInBothPanels();
    void pickDoesNothingWhileOffOrOnTheRightButton();
    void colourAddedWhileOffIsPickedAsOff();
    void deleteKeepsTheOtherBytesAndReAddKeepsReserved();
    void unwritableFolderKeepsTheTableInMemory();

  private:
    // A slot file must be written before this call, because the table is read first and the panels
    // are wired and shown afterwards.
    void startUp() {
        readColorSlots();
        rig->wire();
        rig->show();
    }

    std::unique_ptr<LedRig> rig;
};

void LedSlotsTest::startUpReadsTheFileOrKeepsTheBuiltInTable_data() {
    QTest::addColumn<QByteArray>("file");  // null: no file
    QTest::addColumn<QList<int>>("filledSlots");
    std::array<Sslot, kColorSlots> some = allEmpty();
    some[2] = filled(240, 100, 100, 10, 20);
    some[13] = filled(0, 0, 100, 30, 40);
    // A missing, short or zero-length file leaves the built-in table, in which only slot 0 is
    // filled.
    QTest::newRow("missing") << QByteArray() << QList<int>{0};
    // One missing byte is enough to refuse the whole file: slot 2 is complete within these 139
    // bytes, yet it is not taken over.
    QTest::newRow("short") << fileOf(some, 139) << QList<int>{0};
    QTest::newRow("empty file") << fileOf(some, 0) << QList<int>{0};
    QTest::newRow("whole") << fileOf(some) << QList<int>{2, 13};
    QTest::newRow("fourteen empty") << fileOf(allEmpty()) << QList<int>{};
    // Surplus bytes do not spoil a file: the first 140 are used and the other ten ignored.
    QTest::newRow("longer") << fileOf(some, 150) << QList<int>{2, 13};
}

void LedSlotsTest::startUpReadsTheFileOrKeepsTheBuiltInTable() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, filledSlots);
    if (!file.isNull()) rig->writeSlotFile(file);
    startUp();

    // The selection starts at the last slot, 13, whatever the file holds, even when that slot is
    // empty.
    QCOMPARE(color_id, 13);
    for (Cled_panel* panel : {&LedRig::buttonLeds(), &LedRig::toggleLeds()}) {
        for (int k = 0; k < kColorSlots; ++k) {
            const Ccolor_slot& s = slotIn(*panel, k);
            QCOMPARE(s.slot->isVisible(), filledSlots.contains(k));
            QVERIFY(plain(s));  // nothing is highlighted after start-up
        }
    }
    // This list stands for the built-in table. The row without any filled slot enters neither
    // branch, so only its visibility and frames are checked.
    if (filledSlots == QList<int>{0}) {
        QCOMPARE(slotIn(LedRig::buttonLeds(), 0).color, QColor(Qt::black));
        QVERIFY(samePicture(slotIn(LedRig::buttonLeds(), 0).slot->picture(),
                            PaintCircle(26, 1, Qt::white, Qt::black)));
    } else if (!filledSlots.isEmpty()) {
        // Hue 240 at full saturation and value is pure blue; saturation 0 at full value is white
        // whatever the hue.
        QCOMPARE(slotIn(LedRig::toggleLeds(), 2).color, QColor(0, 0, 255));
        QCOMPARE(slotIn(LedRig::buttonLeds(), 13).color, QColor(255, 255, 255));
    }
    QCOMPARE(rig->slotFileBytes(), file.isNull() ? QByteArray() : file);  // reading writes nothing
}

void LedSlotsTest::addStoresColourAndCursorInBothPanelsAndTheFile() {
    startUp();
    // The fractions show that storing truncates: 200.7 has to become 200, where rounding would
    // give 201.
    rig->select(20, 200.7, 55.2, 100);
    // The two cursors are placed apart so that the stored position shows which panel it came from:
    // here x 40 becomes cursor_left and y 50 becomes cursor_top.
    LedRig::toggleLeds().l[Cled_panel::Cursor]->move(40, 50);
    LedRig::buttonLeds().l[Cled_panel::Cursor]->move(1, 2);

    QTest::mouseClick(slotIn(LedRig::toggleLeds(), 3).base, Qt::LeftButton, {}, kOnFrame);
    QCOMPARE(color_id, 3);
    const Sslot& s = slot_data[3];
    QCOMPARE(int(s.empty), 0);
    QCOMPARE(int(s.H), 200);
    QCOMPARE(int(s.S), 55);
    QCOMPARE(int(s.V), 100);
    QCOMPARE(int(s.cursor_top), 50);  // from the panel that serves the selected control
    QCOMPARE(int(s.cursor_left), 40);
    QCOMPARE(rig->slotFileBytes(), tableBytes());
    QCOMPARE(rig->slotFileBytes().size(), 140);

    const QImage disc = PaintCircle(26, 1, Qt::white, ledRgb(200, 55, 100));
    for (Cled_panel* panel : {&LedRig::buttonLeds(), &LedRig::toggleLeds()}) {
        QVERIFY(slotIn(*panel, 3).slot->isVisible());
        QVERIFY(samePicture(slotIn(*panel, 3).slot->picture(), disc));
        QVERIFY(highlighted(slotIn(*panel, 3)));
    }
    // Storing a colour in a slot sends nothing to the hub.
    QVERIFY(rig->writes().empty());
    const QStringList files =
        QDir(QString::fromStdString(filesPath().string())).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{"color_slots"});  // no temporary file left behind

    // The "Add" menu of an empty frame does the same for another slot, and moves the ring.
    Ccolor_slot& six = slotIn(LedRig::toggleLeds(), 6);
    QTest::mouseClick(six.base, Qt::RightButton, {}, kOnFrame);
    QTRY_VERIFY(six.menu_add->isVisible());
    QCOMPARE(six.item_add->findChild<MyLabel*>()->text(), QString("Add"));
    QTest::mouseClick(six.item_add, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!six.menu_add->isVisible());
    QCOMPARE(color_id, 6);
    QCOMPARE(int(slot_data[6].empty), 0);
    // Adding to slot 6 has to restore the plain frame of slot 3 in both panels, not only in the
    // one that was clicked.
    QVERIFY(plain(slotIn(LedRig::buttonLeds(), 3)) && plain(slotIn(LedRig::toggleLeds(), 3)));
    QVERIFY(highlighted(slotIn(LedRig::buttonLeds(), 6)));
    QCOMPARE(rig->slotFileBytes(), tableBytes());
}

void LedSlotsTest::frameOfAFilledSlotOnlyMovesTheSelection() {
    startUp();
    rig->select(14, 10, 20, 100);
    const auto before = slot_data;
    // Slot 0 is filled in the built-in table, so a click on its frame neither overwrites nor
    // applies it: color_id goes from 13 to 0 and the frame stays plain.
    QTest::mouseClick(slotIn(LedRig::buttonLeds(), 0).base, Qt::LeftButton, {}, kOnFrame);
    QCOMPARE(color_id, 0);
    QCOMPARE(std::memcmp(slot_data.data(), before.data(), kColorSlotsFileSize), 0);
    QVERIFY(plain(slotIn(LedRig::buttonLeds(), 0)) && plain(slotIn(LedRig::toggleLeds(), 0)));
    QVERIFY(rig->slotFileBytes().isNull());  // not written
    QVERIFY(rig->writes().empty());
    QCOMPARE(rig->page.H, 10.0);
}

void LedSlotsTest::pickAppliesTheSlotInBothPanels_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("button 1") << 15;
    QTest::newRow("toggle 1") << 21;
}

void LedSlotsTest::pickAppliesTheSlotInBothPanels() {
    QFETCH(int, index);
    // LED numbers count from the first button marker, so marker 15 is LED 1 and marker 21 is LED
    // 7.
    const int led = index - control::kButtonFirst;
    std::array<Sslot, kColorSlots> table = allEmpty();
    table[7] = filled(300, 80, 100, 20, 110);
    table[9] = filled(60, 100, 100, 0, 75);
    rig->writeSlotFile(fileOf(table));
    startUp();
    rig->select(index, 0, 0, 100);

    // The selection moves to 9 first, so the pick of 7 must take its ring away.
    Cled_panel& serving = *LedEditor::panelFor(index);
    QTest::mouseClick(slotIn(serving, 9).slot, Qt::LeftButton, {}, QPoint(13, 13));
    QTest::mouseClick(slotIn(serving, 7).slot, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(color_id, 7);

    const std::vector<HidData_t> sent = rig->writes();
    // One report for each pick; the second belongs to slot 7 and is the one examined.
    QCOMPARE(int(sent.size()), 2);
    QCOMPARE(sent[1].command, kWriteLed);
    QCOMPARE(int(sent[1].index), led);
    QCOMPARE(int(payload::getLed(sent[1].data + payload::kLed).H), 300);
    QCOMPARE(int(payload::getLed(sent[1].data + payload::kLed).S), 80);
    QCOMPARE(int(payload::getLed(sent[1].data + payload::kLed).V), 100);
    const SLed stored = *control::ledRecord(flash, led);
    QCOMPARE(int(stored.H), 300);
    QCOMPARE(int(stored.S), 80);
    QCOMPARE(int(stored.V), 100);

    const QColor colour = ledRgb(300, 80, 100);
    QCOMPARE(rig->page.H, 300.0);
    QCOMPARE(rig->page.S, 80.0);
    QCOMPARE(rig->page.V, 100.0);
    QCOMPARE(rig->page.color, colour);
    for (Cled_panel* panel : {&LedRig::buttonLeds(), &LedRig::toggleLeds()}) {
        // The slot was filled with top 20 and left 110, hence x 110, y 20. The cursor moves in
        // both panels, not only in the serving one.
        QCOMPARE(panel->l[Cled_panel::Cursor]->pos(), QPoint(110, 20));
        QVERIFY(samePicture(panel->l[Cled_panel::Cursor]->picture(),
                            PaintCircle(23, 2, Qt::white, colour)));
        QVERIFY(highlighted(slotIn(*panel, 7)));
        QVERIFY(plain(slotIn(*panel, 9)));
    }
    // The marker keeps its selected look, in the picked colour.
    QVERIFY(samePicture(rig->page.l[std::size_t(index)]->picture(),
                        index < control::kToggleFirst
                            ? PaintCircle(36, 2, Qt::white, colour)
                            : PaintDonut(24, 4, 2, colour, Qt::white, Qt::transparent)));
}

void LedSlotsTest::pickDoesNothingWhileOffOrOnTheRightButton() {
    std::array<Sslot, kColorSlots> table = allEmpty();
    table[4] = filled(120, 100, 100, 5, 6);
    rig->writeSlotFile(fileOf(table));
    startUp();
    Ccolor_slot& four = slotIn(LedRig::buttonLeds(), 4);

    // A value of 0 means off. The left click that would otherwise pick then leaves the selection
    // at 13 and the frame plain.
    rig->select(14, 0, 0, 0);
    QTest::mouseClick(four.slot, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(color_id, 13);
    QVERIFY(plain(four));

    rig->select(14, 0, 0, 100);
    // With the control on, the right button opens the delete menu of a filled slot without
    // selecting or applying it: the page keeps hue 0, not the slot's 120.
    QTest::mouseClick(four.slot, Qt::RightButton, {}, QPoint(13, 13));
    QTRY_VERIFY(four.menu_delete->isVisible());
    QVERIFY(!four.menu_add->isVisible());
    QCOMPARE(color_id, 13);
    QVERIFY(rig->writes().empty());
    QCOMPARE(rig->page.H, 0.0);
}

void LedSlotsTest::colourAddedWhileOffIsPickedAsOff() {
    startUp();
    // With value 0 the slot is stored as filled but dark, so its disc is black although a hue and
    // a saturation were set.
    rig->select(14, 45, 60, 0);
    QTest::mouseClick(slotIn(LedRig::buttonLeds(), 5).base, Qt::LeftButton, {}, kOnFrame);
    QCOMPARE(int(slot_data[5].V), 0);
    QVERIFY(samePicture(slotIn(LedRig::toggleLeds(), 5).slot->picture(),
                        PaintCircle(26, 1, Qt::white, Qt::black)));

    // This control is on, because picks are ignored while off. Taking the dark slot switches it
    // off with a single report, for LED 2 (16 minus 14).
    rig->select(16, 200, 100, 100);
    QTest::mouseClick(slotIn(LedRig::buttonLeds(), 5).slot, Qt::LeftButton, {}, QPoint(13, 13));
    const std::vector<HidData_t> sent = rig->writes();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(int(sent[0].index), 2);
    QCOMPARE(int(payload::getLed(sent[0].data + payload::kLed).V), 0);
    QCOMPARE(rig->page.V, 0.0);
    QVERIFY(samePicture(LedRig::buttonLeds().l[Cled_panel::Switch]->picture(),
                        loadPicture("switch_off.png").toImage()));
}

void LedSlotsTest::deleteKeepsTheOtherBytesAndReAddKeepsReserved() {
    std::array<Sslot, kColorSlots> table = allEmpty();
    // The reserved byte 0x5A serves as a marker: code that rebuilt the slot from zeros would lose
    // it.
    table[4] = filled(120, 90, 100, 5, 6, 0x5A);
    rig->writeSlotFile(fileOf(table));
    startUp();
    Ccolor_slot& four = slotIn(LedRig::toggleLeds(), 4);

    QTest::mouseClick(four.slot, Qt::RightButton, {}, QPoint(13, 13));
    QTRY_VERIFY(four.menu_delete->isVisible());
    QCOMPARE(four.item_delete->findChild<MyLabel*>()->text(), QString("Delete"));
    QTest::mouseClick(four.item_delete, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!four.menu_delete->isVisible());

    // Deleting changes the empty flag alone; colour, cursor and reserved byte stay as they were,
    // in memory and in the file.
    Sslot expected = table[4];
    expected.empty = 1;
    QCOMPARE(color_id, 4);
    QCOMPARE(std::memcmp(&slot_data[4], &expected, sizeof expected), 0);
    QCOMPARE(rig->slotFileBytes(), tableBytes());
    for (Cled_panel* panel : {&LedRig::buttonLeds(), &LedRig::toggleLeds()}) {
        QVERIFY(!slotIn(*panel, 4).slot->isVisible());
        QVERIFY(plain(slotIn(*panel, 4)));
    }

    // Truncated again, to 30 and 40. The slot was deleted through the toggle panel and is now
    // filled again through the button panel.
    rig->select(15, 30.9, 40.1, 100);
    LedRig::buttonLeds().l[Cled_panel::Cursor]->move(70, 80);
    QTest::mouseClick(slotIn(LedRig::buttonLeds(), 4).base, Qt::LeftButton, {}, kOnFrame);
    const Sslot readded = filled(30, 40, 100, 80, 70, 0x5A);
    QCOMPARE(std::memcmp(&slot_data[4], &readded, sizeof readded), 0);
    QCOMPARE(rig->slotFileBytes(), tableBytes());
}

void LedSlotsTest::unwritableFolderKeepsTheTableInMemory() {
    startUp();
    // A folder stands where the slot file goes: it can neither be created nor replaced.
    std::filesystem::remove_all(filesPath("color_slots"));
    // The entry inside keeps the folder non-empty, so even a plain remove of it would fail.
    std::filesystem::create_directories(filesPath("color_slots") / "blocker");

    rig->select(19, 10, 10, 100);
    QVERIFY(!writeColorSlots());
    // The failed write must not undo the add: the slot is filled in memory, visible and ringed,
    // also in the panel that was not clicked.
    QTest::mouseClick(slotIn(LedRig::buttonLeds(), 8).base, Qt::LeftButton, {}, kOnFrame);
    QCOMPARE(int(slot_data[8].empty), 0);
    QVERIFY(slotIn(LedRig::toggleLeds(), 8).slot->isVisible());
    QVERIFY(highlighted(slotIn(LedRig::toggleLeds(), 8)));
}

QTEST_MAIN(LedSlotsTest)
#include "led_slots_test.moc"
