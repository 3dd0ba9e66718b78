// Drop-downs of the assembled window against the in-process hub: a pick made with the
// keyboard sends the hub exactly what the click on the same row sends, and Escape sends
// nothing.

#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

#include "core/device/flash.h"
#include "gui/app/assembly_fixture.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

using ComboOf = std::function<Ccombobox&(StudioRig&)>;
// Lets a data column hold such a function. The rows store functions rather than drop-downs because
// the window exists only after openOn has run, and the mouse and the keyboard each get a window of
// their own.
Q_DECLARE_METATYPE(ComboOf)

namespace {

// A marker of -1 stays on the home page, 0 opens the settings page without choosing a marker, and
// a number above 0 is clicked there.
constexpr int kHomePage = -1;
constexpr int kNoMarker = 0;

// Opens the window on the page the drop-down lives on, with its marker chosen.
std::unique_ptr<StudioRig> openOn(int marker) {
    auto rig = std::make_unique<StudioRig>();
    if (!rig->usable() || !rig->open()) return nullptr;
    if (marker != kHomePage) rig->enterSettings();
    if (marker > kNoMarker) rig->click(rig->page().l[static_cast<std::size_t>(marker)]);
    // Reports sent on the way to the page are dropped, so that only the pick is counted.
    rig->clearWrites();
    return rig;
}

void keys(QWidget* target, std::initializer_list<Qt::Key> list) {
    // Each key goes to whatever has the focus at that moment, since opening a list can move it
    // away from the head; target serves only when nothing has the focus.
    for (Qt::Key key : list)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, key);
}

// The head with the keyboard focus, as Tab leaves it.
void focusHead(Ccombobox& box) {
    box.item1.l[0]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box.item1.l[0]->hasFocus());
}

}  // namespace

class DropdownKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void keyboardPickSendsWhatTheClickSends_data();
    void keyboardPickSendsWhatTheClickSends();
    void escapeSendsNothing();
};

void DropdownKeysTest::keyboardPickSendsWhatTheClickSends_data() {
    QTest::addColumn<int>("marker");
    QTest::addColumn<ComboOf>("combo");
    QTest::addColumn<int>("row");
    const ComboOf cars = [](StudioRig&) -> Ccombobox& { return *Chome_panel::combobox; };
    const ComboOf effect = [](StudioRig& r) -> Ccombobox& { return r.page().combobox1; };
    const ComboOf button = [](StudioRig&) -> Ccombobox& { return *Ckeil_panel::combobox; };
    const ComboOf toggleDown = [](StudioRig&) -> Ccombobox& { return *Ct80a_panel::combobox_down; };
    const ComboOf multiLast = [](StudioRig&) -> Ccombobox& {
        return *C_7dir_panel::_7dir[C_7dir_panel::kWindowCombo];
    };
    QTest::newRow("car") << kHomePage << cars << 2;
    QTest::newRow("start-up effect") << kNoMarker << effect << 4;
    QTest::newRow("button 3 function") << 17 << button << 3;
    QTest::newRow("toggle 1 down function") << 21 << toggleDown << 6;
    QTest::newRow("switch window input") << 26 << multiLast << 1;
}

void DropdownKeysTest::keyboardPickSendsWhatTheClickSends() {
    QFETCH(int, marker);
    QFETCH(ComboOf, combo);
    QFETCH(int, row);

    std::vector<HidData_t> byMouse;
    SVorn_Flash imageByMouse{};
    {
        // The block destroys this window before the second one opens, so both picks start from a
        // fresh one. The global flash is copied out because the second window fills it again.
        auto rig = openOn(marker);
        QVERIFY(rig);
        StudioRig::pick(combo(*rig), row);
        QTRY_VERIFY(!rig->writes().empty());
        byMouse = rig->writes();
        imageByMouse = flash;
    }
    auto rig = openOn(marker);
    QVERIFY(rig);
    Ccombobox& box = combo(*rig);
    focusHead(box);
    QTest::keyClick(box.item1.l[0], Qt::Key_Return);
    QVERIFY(box.isOpen());
    // Home first makes the number of Down presses equal the row, wherever the list started: row 3
    // takes three presses.
    QTest::keyClick(box.base, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(box.base, Qt::Key_Down);
    QCOMPARE(box.currentRow(), row);
    QTest::keyClick(box.base, Qt::Key_Return);
    QVERIFY(!box.isOpen());
    // Equal sizes are awaited first, so the loop below cannot index past byMouse.
    QTRY_COMPARE(rig->writes().size(), byMouse.size());
    const std::vector<HidData_t> byKeys = rig->writes();
    for (std::size_t i = 0; i < byKeys.size(); ++i)
        QCOMPARE(std::memcmp(&byKeys[i], &byMouse[i], sizeof(HidData_t)), 0);
    QCOMPARE(std::memcmp(&flash, &imageByMouse, sizeof flash), 0);
}

void DropdownKeysTest::escapeSendsNothing() {
    auto rig = openOn(17);
    QVERIFY(rig);
    Ccombobox& box = *Ckeil_panel::combobox;
    const SVorn_Flash before = flash;
    const QString head = box.headText();
    focusHead(box);
    // Space opens the list, two Downs move within it without choosing, and Escape closes it and
    // returns the focus to the head.
    keys(box.item1.l[0], {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape});
    QVERIFY(!box.isOpen());
    QVERIFY(box.item1.l[0]->hasFocus());
    QCOMPARE(box.headText(), head);
    QCOMPARE(std::memcmp(&flash, &before, sizeof flash), 0);
    // A report that must not come cannot be waited for, so a late one gets 50 ms to show up.
    QTest::qWait(50);
    QVERIFY(rig->writes().empty());
}

QTEST_MAIN(DropdownKeysTest)
#include "dropdown_keys_test.moc"
