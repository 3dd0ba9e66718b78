// Each control sub-panel alone: its drop-downs filled from a function list, the image's
// codes shown through the list, codes above 99 clamped in the image and on the hub.

#include <QApplication>

#include "core/device/control_map.h"
#include "gui/panels/subpanels_fixture.h"

namespace {

// Codes in a list order that differs from code order, so a head shows the right name only
// when it goes through location_in_list.
CcarsInfo testCar() {
    // The list positions are Wiper 0, None 1, Horn 2, Radio 3 and Pit 4, so code 42 is found at
    // position 2 and code 99 at position 4. Code 50 is left out on purpose of the lookups: it is
    // below the limit yet has no row, which a test below depends on.
    return makeCar("Testa", {{5, "Wiper"}, {0, "None"}, {42, "Horn"}, {7, "Radio"}, {99, "Pit"}});
}

// One value for each panel class, so that a single test body can run over all five through its
// data rows.
enum class Member { Clutch, Knob, Multi, Button, Toggle };

// The member's drop-downs in id order.
std::vector<Ccombobox*> boxesOf(Member m) {
    // A box's place in the returned vector equals its id; the tests index the vector with an id
    // column and rely on that.
    switch (m) {
        case Member::Clutch:
            return {Cclutch_panel::clutch_left.get(), Cclutch_panel::clutch_right.get()};
        case Member::Knob: {
            std::vector<Ccombobox*> v;
            for (auto& b : C_3dir_panel::_3dir) v.push_back(b.get());
            return v;
        }
        case Member::Multi: {
            std::vector<Ccombobox*> v;
            for (auto& b : C_7dir_panel::_7dir) v.push_back(b.get());
            return v;
        }
        case Member::Button:
            return {Ckeil_panel::combobox.get()};
        case Member::Toggle:
            return {Ct80a_panel::combobox_up.get(), Ct80a_panel::combobox_down.get()};
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new member lacks its case.
    return {};
}

// What the settings panel calls when a marker with this member number is clicked.
void updateSettings(Member m, int number) {
    // Clutch and Knob take no number, so it is ignored for them; for the other three it picks
    // which switch, button or toggle the panel shows.
    switch (m) {
        case Member::Clutch:
            Cclutch_panel::UpdateSettings();
            break;
        case Member::Knob:
            C_3dir_panel::UpdateSettings();
            break;
        case Member::Multi:
            C_7dir_panel::UpdateSettings(number);
            break;
        case Member::Button:
            Ckeil_panel::UpdateSettings(number);
            break;
        case Member::Toggle:
            Ct80a_panel::UpdateSettings(number);
            break;
    }
}

// The flag is expected to be false until the first SubpanelRig::updateAll() and true after it.
bool readyOf(Member m) {
    switch (m) {
        case Member::Clutch:
            return Cclutch_panel::ready;
        case Member::Knob:
            return C_3dir_panel::ready;
        case Member::Multi:
            return C_7dir_panel::ready;
        case Member::Button:
            return Ckeil_panel::ready;
        case Member::Toggle:
            return Ct80a_panel::ready;
    }
    return false;
}

// The texts the rows show, read from the rows themselves while the list is open.
QStringList rowTexts(Ccombobox& box) {
    box.base->show();
    QStringList texts;
    for (int i = 0; i < box.rowCount(); ++i) {
        // Each row is scrolled to before it is read. If row(i) is still null, an empty text goes
        // into the list, so the comparison in the test fails instead of the program crashing.
        box.scrollToRow(i);
        texts << (box.row(i) ? box.row(i)->l[1]->text() : QString());
    }
    box.base->hide();
    return texts;
}

// In a head, l[1] carries the text, while l[0] is the label that the tests click.
QString head(const Ccombobox* box) { return box->item1.l[1]->text(); }

}  // namespace

// QTest::addColumn and QFETCH need Member as a metatype. The macro specialises a Qt template, so
// it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Member)

class SubpanelsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { installVornFonts(); }
    // Runs before each data row, not just once per test function, so every row gets a new rig,
    // catalogue and car.
    void init() {
        rig = std::make_unique<SubpanelRig>();
        QVERIFY2(rig->start(), "needs VORN_TEST_IMAGES (the generated pictures) and the hub link");
        setCatalogue({makeCar("Other", {{1, "One"}}), testCar()});
        // Position 1 in the catalogue is "Testa"; position 0 is the one-name car that the refill
        // test switches to.
        flash.car = 1;
    }
    // The old rig goes before the next init() builds one. Without this reset, make_unique would
    // construct the second rig while the first still existed.
    void cleanup() { rig.reset(); }

    void updateFillsAndRefillsEveryDropDown_data();
    void updateFillsAndRefillsEveryDropDown();
    void headsShowTheImageCodesThroughTheList_data();
    void headsShowTheImageCodesThroughTheList();
    void codesAbove99AreClampedInTheImageAndOnTheHub_data();
    void codesAbove99AreClampedInTheImageAndOnTheHub();
    void clampsGoOutInIdOrder();
    void emptyListsShowEmptyHeadsAndNoRows_data();
    void emptyListsShowEmptyHeadsAndNoRows();
    void noCatalogueEntryShowsEmptyHeadsButStillClamps();
    void bottomMultiDropDownOpensOnTheWindowBelowTheSurface();

  private:
    std::unique_ptr<SubpanelRig> rig;
};

// The ids column gives both the expected ids and, by its length, the number of drop-downs. The
// empty-list test reuses these rows and fetches only the member.
void SubpanelsTest::updateFillsAndRefillsEveryDropDown_data() {
    QTest::addColumn<Member>("member");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("clutch") << Member::Clutch << QList<int>{0, 1};
    QTest::newRow("knob") << Member::Knob << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("multi") << Member::Multi << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("button") << Member::Button << QList<int>{0};
    QTest::newRow("toggle") << Member::Toggle << QList<int>{0, 1};
}

void SubpanelsTest::updateFillsAndRefillsEveryDropDown() {
    QFETCH(Member, member);
    QFETCH(QList<int>, ids);
    // The panels are static, so this holds for the second and later rows only if the previous rig
    // left them unbuilt again.
    QVERIFY(!readyOf(member));
    std::vector<Ccombobox*> boxes = boxesOf(member);
    // Guards the indexing below: each i under ids.size() must be valid in boxes too.
    QCOMPARE(int(boxes.size()), ids.size());
    for (Ccombobox* box : boxes)
        QVERIFY(box->base == nullptr);  // nothing is built before the first list

    SubpanelRig::updateAll();
    QVERIFY(readyOf(member));
    const QStringList first{"Wiper", "None", "Horn", "Radio", "Pit"};
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(boxes[std::size_t(i)]->id, ids[i]);
        QCOMPARE(rowTexts(*boxes[std::size_t(i)]), first);
    }

    // Showing codes, then refilling for another car: every head is on the new list's first
    // name until the panel shows the codes again.
    flash.clutch[0] = flash.clutch[1] = 42;
    updateSettings(member, 0);
    // Car 0 has a single name, so any row left over from the five of the first fill would show up
    // in rowTexts.
    flash.car = 0;
    SubpanelRig::updateAll();
    for (int i = 0; i < ids.size(); ++i) {
        Ccombobox* box = boxesOf(member)[std::size_t(i)];
        QCOMPARE(box, boxes[std::size_t(i)]);  // rebuilt, not replaced
        QCOMPARE(box->id, ids[i]);
        QCOMPARE(rowTexts(*box), QStringList{"One"});
        // updateAll() alone has to set this text, as updateSettings is not called again after the
        // refill.
        QCOMPARE(head(box), QString("One"));
    }
}

void SubpanelsTest::headsShowTheImageCodesThroughTheList_data() {
    QTest::addColumn<Member>("member");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("offset");
    QTest::newRow("right paddle") << Member::Clutch << 0 << 1 << 163;
    // Image offsets do not follow the ids: id 0 is byte 165 but id 1 is byte 164. A panel that
    // read the knob's bytes in plain id order would show "Horn" in the wrong head.
    QTest::newRow("knob top left") << Member::Knob << 0 << 0 << 165;
    QTest::newRow("knob bottom left") << Member::Knob << 0 << 1 << 164;
    QTest::newRow("knob middle left") << Member::Knob << 0 << 4 << 166;
    QTest::newRow("switch 1 lower left") << Member::Multi << 1 << 4 << 182;
    QTest::newRow("switch 1 lower right") << Member::Multi << 1 << 5 << 181;
    QTest::newRow("switch 0 bottom") << Member::Multi << 0 << 6 << 176;
    QTest::newRow("button 3") << Member::Button << 3 << 0 << 135;
    QTest::newRow("toggle 1 down") << Member::Toggle << 1 << 1 << 157;
    QTest::newRow("toggle 0 up") << Member::Toggle << 0 << 0 << 150;
}

void SubpanelsTest::headsShowTheImageCodesThroughTheList() {
    QFETCH(Member, member);
    QFETCH(int, number);
    QFETCH(int, id);
    QFETCH(int, offset);
    SubpanelRig::updateAll();
    // Every input of every control holds 7 ("Radio", position 3), this one 42 ("Horn").
    for (int off = 120; off < 184; ++off) flashBytes(flash)[off] = 7;
    flashBytes(flash)[offset] = 42;
    // A full copy of the image, to prove below that showing codes changes none of its bytes.
    const SVorn_Flash before = flash;

    updateSettings(member, number);
    const std::vector<Ccombobox*> boxes = boxesOf(member);
    for (int i = 0; i < int(boxes.size()); ++i)
        QCOMPARE(head(boxes[std::size_t(i)]), QString(i == id ? "Horn" : "Radio"));
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    QVERIFY(rig->writes().empty());

    // A code the car's list lacks shows the list's first name and stays as it is.
    flashBytes(flash)[offset] = 50;
    // 50 is under the limit, so no clamping takes place; only the lookup fails, and the head falls
    // back to position 0, "Wiper".
    updateSettings(member, number);
    QCOMPARE(head(boxes[std::size_t(id)]), QString("Wiper"));
    QCOMPARE(int(flashBytes(flash)[offset]), 50);
    QVERIFY(rig->writes().empty());
}

// clampIndex is the index expected in the write sent to the hub, and id the input within it:
// "switch 1 lower left" must go out as index 27, input 4.
void SubpanelsTest::codesAbove99AreClampedInTheImageAndOnTheHub_data() {
    QTest::addColumn<Member>("member");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("clampIndex");
    QTest::newRow("right paddle") << Member::Clutch << 0 << 1 << 163 << 22;
    QTest::newRow("knob middle right") << Member::Knob << 0 << 5 << 169 << 24;
    QTest::newRow("switch 1 lower left") << Member::Multi << 1 << 4 << 182 << 27;
    QTest::newRow("button 5") << Member::Button << 5 << 0 << 145 << 19;
    QTest::newRow("toggle 1 down") << Member::Toggle << 1 << 1 << 157 << 21;
}

void SubpanelsTest::codesAbove99AreClampedInTheImageAndOnTheHub() {
    QFETCH(Member, member);
    QFETCH(int, number);
    QFETCH(int, id);
    QFETCH(int, offset);
    QFETCH(int, clampIndex);
    // Checks the row itself first: the index and input sent to the hub must name the same byte as
    // offset, as 22 and 1 do for 163.
    QCOMPARE(control::imageOffset(clampIndex, id), offset);
    SubpanelRig::updateAll();
    flashBytes(flash)[offset] = 200;

    updateSettings(member, number);
    QCOMPARE(int(flashBytes(flash)[offset]), 99);
    const std::vector<HidData_t> sent = rig->writes();
    // Exactly one write means the inputs already within range were not sent along; it also guards
    // sent[0].
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0].command, kWriteFunction);
    QCOMPARE(int(sent[0].index), clampIndex);
    QCOMPARE(int(sent[0].data[payload::kInput]), id);
    QCOMPARE(int(sent[0].data[payload::kCode]), 99);
    QCOMPARE(int(flashBytes(rig->model.config())[offset]), 99);  // the hub took it there too
    // The head follows the clamped code: 99 is "Pit", whereas looking up 200 would have failed and
    // left "Wiper".
    QCOMPARE(head(boxesOf(member)[std::size_t(id)]), QString("Pit"));

    updateSettings(member, number);  // 99 itself is kept and not sent again
    // The first write is still counted, so a total of 1 shows that the second call added none.
    QCOMPARE(int(rig->writes().size()), 1);
}

void SubpanelsTest::clampsGoOutInIdOrder() {
    SubpanelRig::updateAll();
    // All six knob inputs go over the limit at once, so one UpdateSettings() call has to send six
    // writes.
    std::memset(flash.knob, 255, sizeof flash.knob);
    C_3dir_panel::UpdateSettings();
    const std::vector<HidData_t> sent = rig->writes();
    QCOMPARE(int(sent.size()), 6);
    for (int i = 0; i < 6; ++i) {
        // The six writes share index 24 and differ only in their input, which must run from 0 to
        // 5.
        QCOMPARE(int(sent[std::size_t(i)].index), 24);
        QCOMPARE(int(sent[std::size_t(i)].data[payload::kInput]), i);
        QCOMPARE(int(sent[std::size_t(i)].data[payload::kCode]), 99);
        QCOMPARE(int(flash.knob[i]), 99);
    }
}

void SubpanelsTest::emptyListsShowEmptyHeadsAndNoRows_data() {
    updateFillsAndRefillsEveryDropDown_data();
}

void SubpanelsTest::emptyListsShowEmptyHeadsAndNoRows() {
    QFETCH(Member, member);
    // Replaces the catalogue from init() so that position 2 is a car that exists but has no
    // functions.
    setCatalogue({makeCar("Other", {{1, "One"}}), testCar(), makeCar("Bare", {})});
    flash.car = 2;
    SubpanelRig::updateAll();
    rig->show();
    // A code with no list to look it up in; the head must stay blank.
    flash.clutch[1] = 42;
    updateSettings(member, 1);
    for (Ccombobox* box : boxesOf(member)) {
        QVERIFY(box->item.empty());
        QCOMPARE(head(box), QString("  "));
    }
    // Opening an empty list and clicking where a row would be picks nothing.
    Ccombobox* box = boxesOf(member).front();
    QTest::mouseClick(box->item1.l[0], Qt::LeftButton);
    // Opening may need the event loop to run, so the state is polled instead of checked once.
    QTRY_VERIFY(box->isOpen());
    QTest::mouseClick(box->base, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(box->item.empty());
    QVERIFY(rig->writes().empty());
}

// The car is still 1 from init(), past the end of the empty catalogue. Names are then blank, but
// 120 must still become 99, because clamping does not depend on a list.
void SubpanelsTest::noCatalogueEntryShowsEmptyHeadsButStillClamps() {
    setCatalogue({});
    SubpanelRig::updateAll();
    flash.toggle[0].function_up = 120;
    Ct80a_panel::UpdateSettings(0);
    QCOMPARE(head(Ct80a_panel::combobox_up.get()), QString("  "));
    QCOMPARE(head(Ct80a_panel::combobox_down.get()), QString("  "));
    QCOMPARE(int(flash.toggle[0].function_up), 99);
    // One write, for the up input; the down input was within range and is not sent.
    QCOMPARE(int(rig->writes().size()), 1);
}

void SubpanelsTest::bottomMultiDropDownOpensOnTheWindowBelowTheSurface() {
    SubpanelRig::updateAll();
    rig->show();
    Ccombobox& bottom = *C_7dir_panel::_7dir[6];
    MyLabel* headLabel = bottom.item1.l[0];
    QCOMPARE(headLabel->parentWidget(), static_cast<QWidget*>(C_7dir_panel::l[0]));
    QCOMPARE(headLabel->geometry(), QRect(15, 475, 330, 32));
    QCOMPARE(headLabel->backColor(), QColor(28, 28, 28));
    // The head is a child of the panel but the list is a child of the window, since a child widget
    // is clipped to its parent and this list reaches lower than the surface.
    QCOMPARE(bottom.base->parentWidget(), rig->window.get());
    QCOMPARE(bottom.base->pos(), QPoint(840, 545));

    // Clicking the head opens the list on the window, reaching below the 700-pixel surface.
    QTest::mouseClick(headLabel, Qt::LeftButton, {}, QPoint(100, 16));
    QTRY_VERIFY(bottom.isOpen());
    // combobox_id is shared by the drop-downs and names the one opened last, here the bottom one.
    QCOMPARE(combobox_id, 6);
    // QRect::bottom() is the last row inside the rectangle. With the top at 545, reaching 700
    // takes a height of at least 156.
    QVERIFY(bottom.base->geometry().bottom() >= 700);

    // A rebuild keeps the head in the panel.
    SubpanelRig::updateAll();
    // The label is read again through bottom, not through headLabel, so the check does not depend
    // on the old label object surviving the rebuild.
    QCOMPARE(bottom.item1.l[0]->parentWidget(), static_cast<QWidget*>(C_7dir_panel::l[0]));
    QCOMPARE(bottom.item1.l[0]->pos(), QPoint(15, 475));
}

// QTEST_MAIN creates the QApplication that the widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SubpanelsTest)
#include "subpanels_test.moc"
