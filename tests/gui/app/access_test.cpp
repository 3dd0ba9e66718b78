// Keyboard and screen-reader use of the whole tool against the in-process hub: what the
// accessible tree shows on each page, Tab order over what is shown, and that every key path
// sends the hub exactly what the same mouse action sends.

#include "gui/widgets/access.h"

#include <QAccessible>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <memory>

#include "core/catalogue/function_list.h"
#include "core/device/access_help.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/presets.h"
#include "gui/app/assembly_fixture.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/dialogs/save_as_form.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"
#include "gui/widgets/trackbar.h"

namespace {

// A snapshot of one accessible element, copied out so that the checks can run over a flat list. It
// does not follow later changes: after a key press or a click the tree has to be read again with
// treeOf. The object pointer is not owned and stays valid only as long as the widget behind it.
struct Node {
    QAccessible::Role role;
    QString name;
    QObject* object;
    bool invisible;
};

// Depth first; problems collects broken links between parents and children. A combo box is
// a leaf here: its list is its part (invisible while closed), looked at on its own.
void walk(QAccessibleInterface* iface, QList<Node>& out, QStringList& problems) {
    // The interface passed in is not added to out, only what lies below it. A check on the
    // window's own name, role or description therefore has to query the window's interface itself,
    // as namesOnAPageAreDistinct does.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A null child is reported with its index and its parent's name and then skipped, because
        // the checks below call methods on it.
        if (child == nullptr) {
            problems << QStringLiteral("child %1 of %2 is null")
                            .arg(i)
                            .arg(iface->text(QAccessible::Name));
            continue;
        }
        // Parents are compared by the object behind them, not by interface pointer, so the check
        // holds even if the parent is handed out through another interface for the same widget.
        if (child->parent() == nullptr || child->parent()->object() != iface->object())
            problems << QStringLiteral("%1 does not name its parent")
                            .arg(child->text(QAccessible::Name));
        // Checks the round trip: child(i) has to be found again at index i. With it a screen
        // reader can step from a child to its sibling through the parent.
        if (iface->indexOfChild(child) != i)
            problems << QStringLiteral("%1 is not found at its index")
                            .arg(child->text(QAccessible::Name));
        out << Node{child->role(), child->text(QAccessible::Name), child->object(),
                    bool(child->state().invisible)};
        // The child was appended before its own children are visited, so out lists a parent ahead
        // of what it contains.
        if (child->role() != QAccessible::ComboBox) walk(child, out, problems);
    }
}

// Broken links are appended to problems and the list is not cleared first. A caller that passes
// the same list to two calls judges both trees when it then checks that the list is empty.
QList<Node> treeOf(QWidget* window, QStringList& problems) {
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(window), nodes, problems);
    return nodes;
}

// One line per node for failure messages. The role is printed as its number in QAccessible::Role,
// so a message such as "missing 43 'Save'" has to be looked up there.
QString dump(const QList<Node>& nodes) {
    QStringList lines;
    for (const Node& n : nodes) lines << QStringLiteral("%1 '%2'").arg(int(n.role)).arg(n.name);
    return lines.join(QLatin1Char('\n'));
}

// Role and name both have to match exactly, upper and lower case included. On the settings page
// that keeps the text "Starting Light Effect" apart from the combo box "Starting light effect".
bool has(const QList<Node>& nodes, QAccessible::Role role, const QString& name) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& n) { return n.role == role && n.name == name; });
}

// An empty prefix matches any node of the role, which is how the overlay test asks whether there
// is a status bar at all.
bool hasNamePrefix(const QList<Node>& nodes, QAccessible::Role role, const QString& prefix) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& n) { return n.role == role && n.name.startsWith(prefix); });
}

using Setup = std::function<void(StudioRig&)>;
using Rows = QList<QPair<int, QString>>;  // role, name (a name ending in '*' is a prefix)

// The number is an index into the page's labels and at the same time the control index: 14 is
// button 1, 15 button 2, 20 and 21 the toggle switches, 22 and 23 the clutch paddles, 24 and 25
// the knob markers, 26 and 27 the multi-directional switches. The settings page has to be open
// before the click.
void selectMarker(StudioRig& rig, int m) {
    StudioRig::click(rig.page().l[static_cast<std::size_t>(m)]);
}

void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, k, mods);
}

// Focus as Tab gives it, without walking the chain there. A control that has the focus
// already (the window gives its first control the focus as it opens) gets no focus event.
void tabTo(QWidget* w) {
    if (w->hasFocus()) w->clearFocus();
    // The reason passed here is what makes it keyboard focus: the same call with the mouse reason
    // gives the focus without the mark, as focusMarkShowsOnlyWithKeyboardFocus checks.
    w->setFocus(Qt::TabFocusReason);
}

// The name of the function that the image holds for an input, as the car's list names it.
QString functionInImage(int controlIndex, int input) {
    // Reads the global configuration image, not the drop-down under test, so the expected value is
    // found independently of the widget. An input for which the control has no function byte gives
    // an empty string; a car number outside the list throws from at(). The name is trimmed because
    // the drop-downs are compared with trimmed text.
    const std::uint8_t* code = control::functionByte(flash, controlIndex, input);
    if (code == nullptr) return {};
    return QString::fromStdString(CfunctionList::carsInfo.at(flash.car).nameOf(*code)).trimmed();
}

// The roles that count as something to operate, for the check that no two controls of a page share
// a name. Static text and the status bar are left out, so a caption may repeat the name of the
// control it stands beside.
const QSet<QAccessible::Role>& controlRoles() {
    static const QSet<QAccessible::Role> roles{QAccessible::PushButton,   QAccessible::CheckBox,
                                               QAccessible::Slider,       QAccessible::ComboBox,
                                               QAccessible::ColorChooser, QAccessible::MenuItem,
                                               QAccessible::EditableText};
    return roles;
}

// Joins the requests in the order they were sent, so that one comparison covers their number,
// their order and their content.
QByteArray bytesOf(const std::vector<HidData_t>& writes) {
    QByteArray all;
    for (const HidData_t& r : writes)
        all.append(reinterpret_cast<const char*>(&r), static_cast<qsizetype>(sizeof r));
    return all;
}

}  // namespace

// Shows a scene of the tool and hands check the window (main window or dialog) while shown.
using Visit = std::function<void(StudioRig&, const std::function<void(QWidget*)>& check)>;
using ComboOf = std::function<Ccombobox&(StudioRig&)>;
using ValueOf = std::function<QString(StudioRig&)>;

// Lets addColumn and QFETCH carry these types in the test tables. The macro has to stand outside
// any namespace. It specialises a template for the type behind the alias, so two aliases with the
// same signature would clash here.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Visit)
Q_DECLARE_METATYPE(ComboOf)
Q_DECLARE_METATYPE(ValueOf)

class AccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    // A fresh window on the demo hub, on the home page.
    // Callers wrap it in QVERIFY: a failure inside a helper would not end the test.
    bool openRig() {
        // make_unique builds the new rig before the assignment destroys an old one. A test that
        // opens a second rig therefore calls rig.reset() first, or two windows would exist at once
        // on shared state such as the static panels.
        rig = std::make_unique<StudioRig>();
        // A rig that cannot be used here makes the calling test fail with the reason in the log;
        // the test is not skipped.
        if (!rig->usable()) {
            qWarning("%s", qPrintable(rig->unusableReason()));
            return false;
        }
        return rig->open();
    }

  private slots:
    // Qt Test calls this after each test function and after each row of a table, also when a check
    // has failed and left the function early. The window is then gone before the next row opens
    // its own.
    void cleanup() { rig.reset(); }

    // Qt Test pairs a function with its table by name: the one ending in _data fills the rows, and
    // the function of the same name without the ending runs once per row.
    void treeShowsOnlyTheShownPage_data();
    void treeShowsOnlyTheShownPage();
    void overlayIsTheWindowsStatusWhileShown();
    void tabVisitsEachShownControlOnceInReadingOrder();
    void focusMarkShowsOnlyWithKeyboardFocus();
    void keyPathSendsWhatTheMouseSends_data();
    void keyPathSendsWhatTheMouseSends();
    void escapeOnTheSettingsPageGoesBack();
    void sliderReportsValueAndRange();
    void slotMenuOpensAndClosesByKeyboard();
    void dropDownShowsItsValue_data();
    void dropDownShowsItsValue();
    void namesOnAPageAreDistinct_data();
    void namesOnAPageAreDistinct();
    void openListRowsAreListItems();
    void sliderTakesAValueFromItsInterface();
};

// Each row brings the tool to one page and lists names that must be in the tree, with their role,
// and names that must not be. The absent names carry no role: such a name fails the row whatever
// kind of node has it. A trailing '*' marks a prefix in both lists.
void AccessTest::treeShowsOnlyTheShownPage_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Rows>("present");
    QTest::addColumn<QStringList>("absent");

    using R = QAccessible::Role;
    // The home page needs no setup, since openRig ends there. The absent "Connect your hub to PC*"
    // also shows that the overlay is not exposed while a hub is connected.
    QTest::newRow("home") << Setup([](StudioRig&) {})
                          << Rows{{R::PushButton, "Minimise"},
                                  {R::PushButton, "Close"},
                                  {R::PushButton, "Start Settings"},
                                  {R::StaticText, "Select Your Car"}}
                          << QStringList{"Back*", "Daytime brightness", "Button 1*", "Save",
                                         "Connect your hub to PC*"};
    // The marker names end in the function assigned to them, which depends on the configuration,
    // so only the fixed part before it is required.
    QTest::newRow("settings") << Setup([](StudioRig& r) { r.enterSettings(); })
                              << Rows{{R::PushButton, "Back to the home page"},
                                      {R::PushButton, "New"},
                                      {R::PushButton, "Save"},
                                      {R::Slider, "Daytime brightness"},
                                      {R::PushButton, "Daytime brightness up"},
                                      {R::PushButton, "Nighttime brightness down"},
                                      {R::PushButton, "Button 1: *"},
                                      {R::PushButton, "Toggle switch 2: *"},
                                      {R::PushButton, "Left clutch paddle: *"},
                                      {R::PushButton, "Right clutch paddle: *"},
                                      {R::PushButton, "Knob switch, first marker: *"},
                                      {R::PushButton, "Knob switch, second marker: *"},
                                      {R::ComboBox, "Starting light effect"},
                                      {R::ComboBox, "Configuration presets"},
                                      {R::PushButton, "Multi-directional switch 1: *"},
                                      {R::StaticText, "Starting Light Effect"}}
                              << QStringList{"Start Settings", "Select Your Car", "Palette*",
                                             "LED"};
    // The panel covers the column with the sliders, but the markers stay beside it. So "Button 1:
    // *" must still be there while "Daytime brightness" must be gone. Slot 1 holds black, which is
    // a colour and not the same as the empty slot 14.
    QTest::newRow("button panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 14);
    })
                                  << Rows{{R::PushButton, "Back to the settings page"},
                                          {R::PushButton, "Save and back to the settings page"},
                                          {R::ComboBox, "Button function"},
                                          {R::StaticText, "Selected Button Setting"},
                                          {R::CheckBox, "LED"},
                                          {R::ColorChooser, "Palette: #*"},
                                          {R::PushButton, "Colour slot 1: #000000"},
                                          {R::PushButton, "Colour slot 14: empty"},
                                          {R::PushButton, "Button 1: *"}}
                                  << QStringList{"Starting Light Effect", "Daytime brightness",
                                                 "Start Settings",
                                                 "Selected Toggle Switch Setting"};
    QTest::newRow("toggle switch panel")
        << Setup([](StudioRig& r) {
               r.enterSettings();
               selectMarker(r, 21);
           })
        << Rows{{R::StaticText, "Selected Toggle Switch Setting"},
                {R::ComboBox, "Up function"},
                {R::ComboBox, "Down function"},
                {R::CheckBox, "LED"},
                {R::ColorChooser, "Palette: #*"},
                {R::PushButton, "Colour slot 7: empty"}}
        << QStringList{"Selected Button Setting", "Daytime brightness", "Start Settings"};
    // Opened through the right paddle, the panel still offers the functions of both paddles,
    // because the two markers share one panel.
    QTest::newRow("clutch panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 23);
    })
                                  << Rows{{R::StaticText, "Clutch Setting"},
                                          {R::PushButton, "Right clutch paddle: *"},
                                          {R::ComboBox, "Left paddle function"},
                                          {R::ComboBox, "Right paddle function"}}
                                  << QStringList{"Palette*", "LED", "Daytime brightness"};
    QTest::newRow("knob panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 24);
    })
                                << Rows{{R::StaticText, "Selected Knob Switch Setting"},
                                        {R::PushButton, "Knob switch, first marker: *"},
                                        {R::ComboBox, "Middle right function"}}
                                << QStringList{"Palette*", "Clutch Setting", "Daytime brightness"};
    QTest::newRow("multi-directional switch panel")
        << Setup([](StudioRig& r) {
               r.enterSettings();
               selectMarker(r, 26);
           })
        << Rows{{R::StaticText, "Selected Multi-Directional Switch Setting"},
                {R::PushButton, "Multi-directional switch 1: *"},
                {R::ComboBox, "Up function"},
                {R::ComboBox, "Press function"}}
        << QStringList{"Palette*", "LED", "Daytime brightness"};
}

void AccessTest::treeShowsOnlyTheShownPage() {
    // The row's setup works on an open window, so it is fetched here but run only after openRig
    // has succeeded.
    QFETCH(Setup, setup);
    QFETCH(Rows, present);
    QFETCH(QStringList, absent);
    QVERIFY(openRig());
    setup(*rig);

    QStringList problems;
    const QList<Node> nodes = treeOf(&rig->window(), problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // These checks go over the nodes that are exposed and so find what should not be there,
    // whatever its name. The two lists of the row are checked afterwards.
    for (const Node& n : nodes) {
        QVERIFY2(!n.name.trimmed().isEmpty(), qPrintable("nameless node\n" + dump(nodes)));
        QVERIFY2(n.role != QAccessible::Pane && n.role != QAccessible::NoRole,
                 qPrintable("a bare picture is exposed: " + n.name));
        // Two separate claims: here the node's own accessible state must not say invisible, and
        // further down a11y::shown asks whether the widget behind it can really be seen. A control
        // covered by a panel could pass the first and fail the second.
        QVERIFY2(!n.invisible, qPrintable("exposed while not shown: " + n.name));
        // Nothing of a page covered by another, or of a hidden one, is exposed.
        auto* w = qobject_cast<QWidget*>(n.object);
        // Each node needs a widget behind it, or the test of what is on screen could not be made.
        // List entries do not get here, because walk stops at a combo box.
        QVERIFY(w);
        QVERIFY2(a11y::shown(w), qPrintable("not on screen: " + n.name));
    }
    for (const auto& [role, name] : present) {
        const bool found = name.endsWith('*')
                               ? hasNamePrefix(nodes, QAccessible::Role(role), name.chopped(1))
                               : has(nodes, QAccessible::Role(role), name);
        QVERIFY2(found, qPrintable(QStringLiteral("missing %1 '%2' in\n").arg(role).arg(name) +
                                   dump(nodes)));
    }
    for (const QString& name : absent) {
        const bool prefix = name.endsWith('*');
        const QString stem = prefix ? name.chopped(1) : name;
        for (const Node& n : nodes)
            QVERIFY2(prefix ? !n.name.startsWith(stem) : n.name != stem,
                     qPrintable("exposed from a page not shown: " + n.name));
    }
}

void AccessTest::overlayIsTheWindowsStatusWhileShown() {
    QVERIFY(openRig());
    QStringList problems;
    // With the hub connected there is no status bar, and the window's description is empty. This
    // is the state that the changes after unplug are measured against.
    QVERIFY(!hasNamePrefix(treeOf(&rig->window(), problems), QAccessible::StatusBar, ""));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&rig->window());
    QCOMPARE(window->text(QAccessible::Description), QString());

    rig->hub().unplug();
    // The overlay does not have to appear within the unplug call, so the check is repeated while
    // the event loop runs.
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    QCOMPARE(window->text(QAccessible::Description), QString("Connect your hub to PC Loading..."));
    const QList<Node> nodes = treeOf(&rig->window(), problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // The overlay covers the page: only its status and the window buttons remain.
    QCOMPARE(nodes.size(), 3);
    QVERIFY2(has(nodes, QAccessible::StatusBar, "Connect your hub to PC Loading..."),
             qPrintable(dump(nodes)));
    QVERIFY(has(nodes, QAccessible::PushButton, "Minimise"));
    QVERIFY(has(nodes, QAccessible::PushButton, "Close"));
    // The tree holds three nodes but the focus chain two: the status can be read but not focused,
    // and Tab moves between the window buttons alone.
    QCOMPARE(a11y::focusChain(&rig->window()).size(), 2);

    // A hub this user may not open: the status says so, with the way out.
    rig->hub().setOpenError(EACCES);
    // The open error is set before the hub is plugged in, so the first attempt to open it is
    // already refused and the overlay cannot close in between.
    rig->hub().plug();
    QTRY_VERIFY(window->text(QAccessible::Description).startsWith("Hub found: no permission "));
    // The way out fits this machine: the udev rule installed or not.
    const AccessHelp advice = accessHelp(vorn.deniedNode());
    // The expected text is built from the same advice as the tool's, for the node that was
    // refused. Only the first command is required, and startsWith leaves room for more text after
    // it.
    const QString wayOut = "Hub found: no permission " + QString::fromStdString(advice.action) +
                           " " + QString::fromStdString(advice.commands.front());
    QVERIFY2(window->text(QAccessible::Description).startsWith(wayOut),
             qPrintable(window->text(QAccessible::Description)));
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(Chome_panel::l[14]);
    QCOMPARE(overlay->text(QAccessible::Name), window->text(QAccessible::Description));

    // What the pointer cannot reach under the overlay, the keys cannot work either.
    MyLabel* start = Chome_panel::l[6];
    // The focus is put by code on a control under the overlay, where Tab itself would not lead.
    // Enter must then not open the settings page, and Tab must lead out to the first window
    // button.
    tabTo(start);
    key(start, Qt::Key_Return);
    QVERIFY(!rig->page().pageShown());
    key(start, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Chome_panel::l[1]);
}

void AccessTest::tabVisitsEachShownControlOnceInReadingOrder() {
    QVERIFY(openRig());
    rig->enterSettings();
    selectMarker(*rig, 14);
    QWidget& w = rig->window();
    // The focus starts on the window itself, so the first Tab enters the chain at its first
    // control and the visited list can be compared with the chain position by position.
    w.setFocus();
    const QList<QWidget*> chain = a11y::focusChain(&w);
    // Guards against an empty or nearly empty chain, for which the loop and the comparison below
    // would pass without having tested anything.
    QVERIFY(chain.size() > 20);

    QList<QWidget*> visited;
    for (int i = 0; i < chain.size(); ++i) {
        // The key goes to whatever has the focus now, as a real key press would. The window stands
        // in when nothing has it, so that a lost focus shows up in the comparison and not as a
        // null pointer.
        key(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, chain);
    for (QWidget* c : visited) QVERIFY(a11y::shown(c));
    // Once round, Tab starts again at the first; Shift+Tab walks back.
    key(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), chain.first());
    // Going back is tried in both forms in which it can arrive: as Tab with Shift and as Backtab.
    // From the first control the one leads to the last, and the other from there to the last but
    // one.
    key(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), chain.last());
    key(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), chain[chain.size() - 2]);

    // Reading order: the window buttons, the back arrow, the markers beside the panel, the
    // panel top to bottom; nothing of the covered page column or the home page.
    const auto at = [&](QWidget* x) { return chain.indexOf(x); };
    Cled_panel& led = Ckeil_panel::led_panel;
    QCOMPARE(at(Chome_panel::l[1]), 0);
    QCOMPARE(at(Chome_panel::l[2]), 1);
    QCOMPARE(at(rig->page().l[1]), 2);
    // The markers come before the panel, so the panel's back arrow lies further down the chain
    // than the page's own back arrow at index 2.
    QVERIFY(at(Ckeil_panel::l[Ckeil_panel::kFrame.back]) > 2);
    QVERIFY(at(led.l[Cled_panel::Switch]) < at(led.l[Cled_panel::Palette]));
    QVERIFY(at(led.l[Cled_panel::Palette]) < at(led.color_slot[0].base));
    QVERIFY(at(led.color_slot[6].base) < at(led.color_slot[7].base));
    QVERIFY(at(led.color_slot[13].base) < at(Ckeil_panel::l[Ckeil_panel::kFrame.save]));
    QVERIFY(at(rig->page().l[14]) < at(Ckeil_panel::l[Ckeil_panel::kFrame.back]));
    // Marker rows: the clutch paddles reach highest, then buttons 1 and 6 with the toggles.
    QVERIFY(at(rig->page().l[22]) < at(rig->page().l[23]));
    QVERIFY(at(rig->page().l[23]) < at(rig->page().l[14]));
    QVERIFY(at(rig->page().l[14]) < at(rig->page().l[20]));
    QVERIFY(at(rig->page().l[21]) < at(rig->page().l[19]));
    // indexOf gives -1 for a widget that is not in the chain. That is required here of the page's
    // Save, the day slider and "Start Settings", which are covered or belong to the home page.
    QCOMPARE(at(rig->page().l[5]), -1);
    QCOMPARE(at(rig->page().day_light.back_container), -1);
    QCOMPARE(at(Chome_panel::l[6]), -1);
}

void AccessTest::focusMarkShowsOnlyWithKeyboardFocus() {
    QVERIFY(openRig());
    QWidget& w = rig->window();
    MyLabel* start = Chome_panel::l[6];
    // The control's rectangle is mapped to window coordinates because the pictures are taken of
    // the whole window. It is used directly as image pixels, which fits a device pixel ratio of 1.
    const QRect box(start->mapTo(&w, QPoint(0, 0)), start->size());
    // Taken before the control gets keyboard focus. The later comparisons of the whole window with
    // this picture show that the mark is removed without leaving a trace.
    const QImage before = w.grab().toImage();

    tabTo(start);
    const QImage marked = w.grab().toImage();
    // Samples the middle of the top edge and of the left edge, so the mark has to be a frame on
    // the control's outermost pixels.
    QCOMPARE(marked.pixelColor(box.center().x(), box.top()), QColor(255, 184, 0));
    QCOMPARE(marked.pixelColor(box.left(), box.center().y()), QColor(255, 184, 0));
    // The mark lies on the control alone.
    QCOMPARE(marked.copy(0, 0, w.width(), box.top() - 1),
             before.copy(0, 0, w.width(), box.top() - 1));

    // Focus given by code or a click is no keyboard focus: the page looks as before.
    // (From another control: a control that has the focus already gets no focus event.)
    tabTo(Chome_panel::l[1]);
    start->setFocus(Qt::MouseFocusReason);
    QCOMPARE(w.grab().toImage(), before);
    tabTo(start);
    // The focus moves from the marked control to the window, without a keyboard reason, so the
    // mark has to go from the control that loses the focus and none may appear elsewhere.
    w.setFocus();
    QCOMPARE(w.grab().toImage(), before);

    // A click of the pointer on the marked control takes the mark away too.
    tabTo(start);
    QVERIFY(start->keyboardFocus());
    StudioRig::click(start, QPoint(3, 3));
    QVERIFY(!start->keyboardFocus());
}

// Each row holds the same scene and two ways to do one thing, by key and by mouse. The command is
// the one that the sent requests must carry; -1 leaves that open, and then only the comparison of
// the two ways counts.
void AccessTest::keyPathSendsWhatTheMouseSends_data() {
    QTest::addColumn<Setup>("prepare");
    QTest::addColumn<Setup>("byKey");
    QTest::addColumn<Setup>("byMouse");
    QTest::addColumn<int>("command");

    const auto settings = [](StudioRig& r) { r.enterSettings(); };
    const auto button2 = [](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 15);
    };
    const auto toggle1 = [](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 20);
    };
    // The keys work on the slider's track, while the mouse clicks the plus button beside it: two
    // different widgets that must lead to the same request.
    QTest::newRow("day slider right = plus") << Setup(settings) << Setup([](StudioRig& r) {
        tabTo(r.page().day_light.back_container);
        key(r.page().day_light.back_container, Qt::Key_Right);
    }) << Setup([](StudioRig& r) { StudioRig::click(r.page().day_light.add); })
                                             << 0x03;
    QTest::newRow("night slider down = minus") << Setup(settings) << Setup([](StudioRig& r) {
        tabTo(r.page().night_light.back_container);
        key(r.page().night_light.back_container, Qt::Key_Down);
    }) << Setup([](StudioRig& r) { StudioRig::click(r.page().night_light.minus); })
                                               << 0x03;
    // Since the requests are compared in full and not just the final value, Shift+Left has to send
    // the same sequence as ten separate clicks.
    QTest::newRow("slider Shift+Left = ten minus clicks")
        << Setup(settings) << Setup([](StudioRig& r) {
               tabTo(r.page().day_light.back_container);
               key(r.page().day_light.back_container, Qt::Key_Left, Qt::ShiftModifier);
           })
        << Setup([](StudioRig& r) {
               for (int i = 0; i < 10; ++i) StudioRig::click(r.page().day_light.minus);
           })
        << 0x03;
    // The key goes to the palette, the mouse drags the cursor lying on it. The drag starts at the
    // cursor's centre and ends one pixel to the right, which is the step one arrow key must make.
    QTest::newRow("palette right = one-pixel drag") << Setup(button2) << Setup([](StudioRig& r) {
        MyLabel* palette = Ckeil_panel::led_panel.l[Cled_panel::Palette];
        tabTo(palette);
        key(palette, Qt::Key_Right);
        // The arrow key must not change which control is being edited: 15 is button 2, the one
        // selected in the scene.
        QCOMPARE(r.page().index, 15);
    }) << Setup([](StudioRig&) {
        MyLabel* cursor = Ckeil_panel::led_panel.l[Cled_panel::Cursor];
        const QPoint grab = cursor->rect().center();
        StudioRig::press(cursor, grab);
        StudioRig::dragTo(cursor, cursor, grab + QPoint(1, 0));
        StudioRig::release(cursor, grab + QPoint(1, 0));
    }) << 0x01;
    // The same on the toggle switch's LED panel with the larger step. Up is towards smaller y, so
    // the drag goes by -10.
    QTest::newRow("palette Shift+Up = ten-pixel drag") << Setup(toggle1) << Setup([](StudioRig&) {
        MyLabel* palette = Ct80a_panel::led_panel.l[Cled_panel::Palette];
        tabTo(palette);
        key(palette, Qt::Key_Up, Qt::ShiftModifier);
    }) << Setup([](StudioRig&) {
        MyLabel* cursor = Ct80a_panel::led_panel.l[Cled_panel::Cursor];
        const QPoint grab = cursor->rect().center();
        StudioRig::press(cursor, grab);
        StudioRig::dragTo(cursor, cursor, grab + QPoint(0, -10));
        StudioRig::release(cursor, grab + QPoint(0, -10));
    }) << 0x01;
    QTest::newRow("LED switch space = click") << Setup(button2) << Setup([](StudioRig&) {
        MyLabel* sw = Ckeil_panel::led_panel.l[Cled_panel::Switch];
        tabTo(sw);
        key(sw, Qt::Key_Space);
    }) << Setup([](StudioRig&) { StudioRig::click(Ckeil_panel::led_panel.l[Cled_panel::Switch]); })
                                              << 0x01;
    // The keyboard focus is on the slot's base but the pointer clicks its disc, so the two paths
    // start at different widgets. Slot 0 is filled in the demo configuration; the row relies on
    // that.
    QTest::newRow("filled colour slot enter = click on its disc")
        << Setup(button2) << Setup([](StudioRig&) {
               MyLabel* slot = Ckeil_panel::led_panel.color_slot[0].base;
               tabTo(slot);
               key(slot, Qt::Key_Return);
           })
        << Setup([](StudioRig&) { StudioRig::click(Ckeil_panel::led_panel.color_slot[0].slot); })
        << 0x01;
    // The focus is on one label of the Save button and the click lands on another. No particular
    // command is required here, so the row checks that both ways send the same, even if that
    // should be nothing.
    QTest::newRow("Save enter = click") << Setup(settings) << Setup([](StudioRig& r) {
        tabTo(r.page().l[5]);
        key(r.page().l[5], Qt::Key_Enter);
    }) << Setup([](StudioRig& r) { StudioRig::click(r.page().l[10]); })
                                        << -1;
}

void AccessTest::keyPathSendsWhatTheMouseSends() {
    QFETCH(Setup, prepare);
    QFETCH(Setup, byKey);
    QFETCH(Setup, byMouse);
    QFETCH(int, command);

    QByteArray sent[2];
    SVorn_Flash image[2];
    // The first pass works by key, the second by mouse. Each gets a fresh window and demo hub, so
    // both start from the same configuration and the second does not build on what the first
    // changed.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(openRig());
        prepare(*rig);
        // Opening pages and selecting markers may send requests too. They are dropped here, so
        // that what follows belongs to the action under test.
        rig->clearWrites();
        (pass == 0 ? byKey : byMouse)(*rig);
        // Runs the event loop for a moment, so that requests sent from queued events or short
        // timers are still recorded before they are collected.
        QTest::qWait(20);
        sent[pass] = bytesOf(rig->writes());
        // The image is a global that the next rig works on again, so it is copied before this rig
        // goes.
        image[pass] = flash;
        if (command >= 0) {
            QVERIFY2(!rig->writes(static_cast<std::uint8_t>(command)).empty(),
                     pass == 0 ? "the key sent nothing" : "the mouse sent nothing");
            // With equal counts, each request sent carries the expected command: one of another
            // kind would raise the total but not the filtered number.
            QCOMPARE(rig->writes().size(), rig->writes(static_cast<std::uint8_t>(command)).size());
        }
        rig.reset();
    }
    // Compared as hex, so that a failure prints readable bytes. The images are compared as well,
    // because equal requests do not yet prove that the tool's own copy of the configuration
    // agrees.
    QCOMPARE(sent[0].toHex(), sent[1].toHex());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[0]), sizeof image[0]),
             QByteArray(reinterpret_cast<const char*>(&image[1]), sizeof image[1]));
}

void AccessTest::escapeOnTheSettingsPageGoesBack() {
    QVERIFY(openRig());
    // Enter on "Start Settings" opens the page as the click does.
    tabTo(Chome_panel::l[6]);
    key(Chome_panel::l[6], Qt::Key_Return);
    QVERIFY(rig->page().pageShown());
    // The focused control went with the home page: the keyboard focus moved on to the
    // settings page's column where it was, not to the window buttons.
    auto* focus = qobject_cast<MyLabel*>(QApplication::focusWidget());
    QVERIFY(focus && a11y::shown(focus) && focus->keyboardFocus());
    // The column itself is not enough: isAncestorOf is true only for a widget inside it, so the
    // focus has to be on one of its controls.
    QVERIFY(rig->page().l[0]->isAncestorOf(focus));

    // "Back" of a sub-panel sends the panel behind the page: the focus stays in view there.
    selectMarker(*rig, 22);
    // Marker 22 is the left clutch paddle, whose panel has its own back arrow. It is worked with
    // Space here, while the home page's button was worked with Enter, so both activation keys are
    // covered.
    MyLabel* panelBack = Cclutch_panel::l[Cclutch_panel::kFrame.back];
    tabTo(panelBack);
    key(panelBack, Qt::Key_Space);
    QVERIFY(!a11y::shown(panelBack));
    focus = qobject_cast<MyLabel*>(QApplication::focusWidget());
    QVERIFY(focus && a11y::shown(focus) && focus->keyboardFocus());
    QVERIFY(rig->page().l[0]->isAncestorOf(focus));

    // Escape goes back one level, and the focus goes along to what leads down again: from
    // a sub-panel to the page with that control's marker, also from the palette; from the
    // page to the home page with "Start Settings".
    selectMarker(*rig, 14);
    tabTo(Ckeil_panel::led_panel.l[Cled_panel::Palette]);
    key(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(rig->page().pageShown());
    // The panel is sent behind the column and not closed, so it is the stacking order that tells
    // whether it has really been left.
    QVERIFY(!StudioRig::inFront(Ckeil_panel::l[0], rig->page().l[0]));
    QCOMPARE(QApplication::focusWidget(), rig->page().l[14]);
    QVERIFY(rig->page().l[14]->keyboardFocus());

    selectMarker(*rig, 20);
    // Cleared after the panel has been opened. The check that nothing was written then covers both
    // steps back, from the panel to the page and from the page to the home page: navigation alone
    // must not touch the hub.
    rig->clearWrites();
    key(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(rig->page().pageShown());
    QCOMPARE(QApplication::focusWidget(), rig->page().l[20]);
    QVERIFY(rig->page().l[20]->keyboardFocus());
    key(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!rig->page().pageShown());
    QCOMPARE(QApplication::focusWidget(), Chome_panel::l[6]);
    QVERIFY(Chome_panel::l[6]->keyboardFocus());
    QVERIFY(Chome_panel::l[0]->isVisible());
    QVERIFY(rig->page().l[20]->isHidden());
    QVERIFY(rig->writes().empty());
    // The settings page's own back arrow must have left the Tab order together with the page, or
    // the focus could land on something hidden.
    QVERIFY(!a11y::focusChain(&rig->window()).contains(rig->page().l[1]));

    // On the home page Escape does nothing, nor on the settings page under the overlay.
    key(&rig->window(), Qt::Key_Escape);
    QVERIFY(Chome_panel::l[0]->isVisible());
    rig->enterSettings();
    rig->hub().unplug();
    QTRY_VERIFY(Chome_panel::l[14]->isVisible());
    key(&rig->window(), Qt::Key_Escape);
    QVERIFY(rig->page().pageShown());
}

void AccessTest::sliderReportsValueAndRange() {
    QVERIFY(openRig());
    rig->enterSettings();
    MyLabel* track = rig->page().day_light.back_container;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(track);
    QVERIFY(iface && iface->valueInterface());
    QCOMPARE(iface->role(), QAccessible::Slider);
    // 200 is the day brightness of the demo configuration. The lower end of the range is 10 and
    // not 0, so a screen reader must not assume that the slider can go to zero.
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), 200);
    QCOMPARE(iface->valueInterface()->minimumValue().toInt(), 10);
    QCOMPARE(iface->valueInterface()->maximumValue().toInt(), 255);
    // A screen reader's increase is the plus button's click.
    rig->clearWrites();
    iface->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), 201);
    QCOMPARE(rig->writes(0x03).size(), std::size_t(1));

    // At the top end a step is refused as plus refuses it: nothing is sent.
    rig->page().day_light.value = 255;
    // The value was written straight into the field, which brings the slider to its end without
    // stepping there. The key press that follows must then leave no request behind.
    rig->clearWrites();
    tabTo(track);
    key(track, Qt::Key_Right);
    QCOMPARE(rig->page().day_light.value, 255);
    QVERIFY(rig->writes().empty());

    // A marker reads as pressed while its control is the one being edited.
    QAccessibleInterface* marker = QAccessible::queryAccessibleInterface(rig->page().l[14]);
    // Being checkable without being checked tells a screen reader that the marker can be pressed
    // but is not. The same interface is asked again at the end, after the panel has been opened,
    // and must then report checked.
    QVERIFY(marker->state().checkable);
    QVERIFY(!marker->state().checked);

    // The LED switch reads as a check box with the LED's state.
    selectMarker(*rig, 14);
    QAccessibleInterface* sw =
        QAccessible::queryAccessibleInterface(Ckeil_panel::led_panel.l[Cled_panel::Switch]);
    QVERIFY(sw->state().checkable);
    QVERIFY(sw->state().checked);
    tabTo(Ckeil_panel::led_panel.l[Cled_panel::Switch]);
    key(Ckeil_panel::led_panel.l[Cled_panel::Switch], Qt::Key_Space);
    // The interface was fetched before the key press, so its state has to be worked out at each
    // call and not kept from when it was created.
    QVERIFY(!sw->state().checked);
    QVERIFY(marker->state().checked);
}

void AccessTest::slotMenuOpensAndClosesByKeyboard() {
    QVERIFY(openRig());
    rig->enterSettings();
    selectMarker(*rig, 14);
    Ccolor_slot& filled = Ckeil_panel::led_panel.color_slot[0];
    // A precondition: the slot has to be filled, because "Delete" is the menu of a filled slot. In
    // this field 0 means filled and 1 empty.
    QVERIFY(slot_data[0].empty == 0);

    // The menu key opens "Delete" on a filled slot; Escape closes it and nothing changes.
    tabTo(filled.base);
    key(filled.base, Qt::Key_Menu);
    // The menu may open and close through the event loop, so its visibility is waited for before
    // the focus is checked or a key is sent to its entry.
    QTRY_VERIFY(filled.menu_delete->isVisible());
    QCOMPARE(QApplication::focusWidget(), filled.item_delete);
    key(filled.item_delete, Qt::Key_Escape);
    QTRY_VERIFY(!filled.menu_delete->isVisible());
    QVERIFY(slot_data[0].empty == 0);

    // Opened again, Enter picks "Delete" as its click does.
    tabTo(filled.base);
    // Shift+F10 is the usual substitute for keyboards without a menu key and has to open the same
    // menu.
    key(filled.base, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(filled.menu_delete->isVisible());
    key(filled.item_delete, Qt::Key_Return);
    QTRY_VERIFY(!filled.menu_delete->isVisible());
    QVERIFY(slot_data[0].empty == 1);
    QAccessibleInterface* slot = QAccessible::queryAccessibleInterface(filled.base);
    // The name follows the slot's content: it read "Colour slot 1: #000000" before, and once
    // deleted it must say that the slot is empty.
    QCOMPARE(slot->text(QAccessible::Name), QString("Colour slot 1: empty"));
}

void AccessTest::dropDownShowsItsValue_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<ComboOf>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<ValueOf>("value");  // what the image holds, as the sighted user reads it
    QTest::addColumn<bool>("pick");      // picking another row is harmless here

    const Setup home = [](StudioRig&) {};
    // The marker number is captured by value, because the setup runs only after this function has
    // returned.
    const auto marker = [](int m) {
        return Setup([m](StudioRig& r) {
            r.enterSettings();
            selectMarker(r, m);
        });
    };
    // The return type is spelled out because a lambda without it would deduce a plain Ccombobox
    // from the dereferenced pointer, and the test needs a reference to the very box on screen.
    QTest::newRow("car") << home << ComboOf([](StudioRig&) -> Ccombobox& {
        return *Chome_panel::combobox;
    }) << "Car" << ValueOf([](StudioRig&) {
        return QString::fromStdString(CfunctionList::carsInfo.at(flash.car).name);
    }) << true;
    // The image counts effects from 0 and the list from 1, so an animation of 2 is expected to
    // read "Effect 3".
    QTest::newRow("starting light effect")
        << Setup([](StudioRig& r) { r.enterSettings(); })
        << ComboOf([](StudioRig& r) -> Ccombobox& { return r.page().combobox1; })
        << "Starting light effect"
        << ValueOf([](StudioRig&) { return QStringLiteral("Effect %1").arg(flash.animation + 1); })
        << true;
    QTest::newRow("configuration presets")
        << Setup([](StudioRig& r) { r.enterSettings(); })
        << ComboOf([](StudioRig& r) -> Ccombobox& { return r.page().combobox2; })
        // The name of the configuration the image holds.
        << "Configuration presets"
        << ValueOf([](StudioRig&) { return QString::fromStdString(configName(flash)).trimmed(); })
        << false;

    // Marker and input together name one function byte in the image: toggle 2, for example, is
    // control 21 with input 0 for up and 1 for down. The right paddle is input 1 of control 23,
    // although its panel opens from either paddle.
    struct SubPanelCombo {
        const char* row;
        int marker;  // the control index the panel is opened through
        int input;
        const char* name;
        ComboOf combo;
    };
    const SubPanelCombo combos[] = {
        {"button 2", 15, 0, "Button function",
         [](StudioRig&) -> Ccombobox& { return *Ckeil_panel::combobox; }},
        {"toggle 2 up", 21, 0, "Up function",
         [](StudioRig&) -> Ccombobox& { return *Ct80a_panel::combobox_up; }},
        {"toggle 2 down", 21, 1, "Down function",
         [](StudioRig&) -> Ccombobox& { return *Ct80a_panel::combobox_down; }},
        {"left paddle", 22, 0, "Left paddle function",
         [](StudioRig&) -> Ccombobox& { return *Cclutch_panel::clutch_left; }},
        {"right paddle", 23, 1, "Right paddle function",
         [](StudioRig&) -> Ccombobox& { return *Cclutch_panel::clutch_right; }},
    };
    for (const SubPanelCombo& c : combos) {
        // Copied into locals because the lambda outlives the array: the rows are used after this
        // function has returned, when a reference to c would dangle.
        const int m = c.marker, input = c.input;
        QTest::newRow(c.row) << marker(m) << c.combo << c.name << ValueOf([m, input](StudioRig&) {
            return functionInImage(m, input);
        }) << true;
    }
    // The order has to follow the input numbers, since the index picks both the combo box and the
    // function byte: input 0 is top left, input 5 middle right.
    const char* const knob[] = {"Top left function",    "Bottom left function",
                                "Top right function",   "Bottom right function",
                                "Middle left function", "Middle right function"};
    // The panel is opened through marker 25 but the image is read at kKnob: the two markers belong
    // to one switch with one set of functions.
    for (int i = 0; i < C_3dir_panel::kInputs; ++i) {
        QTest::addRow("knob %d", i)
            << marker(25)
            << ComboOf([i](StudioRig&) -> Ccombobox& { return *C_3dir_panel::_3dir[i]; }) << knob[i]
            << ValueOf([i](StudioRig&) { return functionInImage(control::kKnob, i); }) << true;
    }
    const char* const multi[] = {"Up function",    "Down function",      "Left function",
                                 "Right function", "Turn left function", "Turn right function",
                                 "Press function"};
    for (int i = 0; i < C_7dir_panel::kInputs; ++i) {
        // Marker 27 is the second multi-directional switch, so its functions are read one control
        // after kMultiFirst. Reading the first switch's by mistake would show as soon as the two
        // are set differently.
        QTest::addRow("multi-directional switch 2, %d", i)
            << marker(27)
            << ComboOf([i](StudioRig&) -> Ccombobox& { return *C_7dir_panel::_7dir[i]; })
            << multi[i]
            << ValueOf([i](StudioRig&) { return functionInImage(control::kMultiFirst + 1, i); })
            << true;
    }
}

void AccessTest::dropDownShowsItsValue() {
    QFETCH(Setup, setup);
    QFETCH(ComboOf, combo);
    QFETCH(QString, name);
    QFETCH(ValueOf, value);
    QFETCH(bool, pick);
    QVERIFY(openRig());
    setup(*rig);
    Ccombobox& box = combo(*rig);
    MyLabel* headLabel = box.item1.l[0];
    QVERIFY(a11y::shown(headLabel));

    QAccessibleInterface* head = QAccessible::queryAccessibleInterface(headLabel);
    QVERIFY(head);
    QCOMPARE(head->role(), QAccessible::ComboBox);
    QCOMPARE(head->text(QAccessible::Name), name);
    // Closed, it says what the head shows: the value the image holds.
    const QString expected = value(*rig);
    // An empty value is accepted only in the row that is not picked from, the presets, where it is
    // a configuration name and may be blank. A car, an effect or a function must have a name, or
    // the comparisons below would prove little.
    QVERIFY(!expected.isEmpty() || !pick);
    QCOMPARE(head->text(QAccessible::Value), expected);
    QCOMPARE(box.headText(), expected);  // whole, however the head shortens it
    QVERIFY(head->textInterface());
    // An end of -1 asks for the text up to its end. Without a value interface, checked next, a
    // screen reader takes the box for text and not for a number with a range.
    QCOMPARE(head->textInterface()->text(0, -1), expected);
    QVERIFY(!head->valueInterface());
    // Its list is its one child, invisible while closed, with the value's entry selected.
    QCOMPARE(head->childCount(), 1);
    QAccessibleInterface* list = head->child(0);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->parent(), head);
    // The list must exist while it is closed, so that a screen reader can count its rows, but it
    // must say that it cannot be seen.
    QVERIFY(list->state().invisible);
    QCOMPARE(list->childCount(), box.rowCount());
    QStringList selected;
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->state().selected) selected << list->child(i)->text(QAccessible::Name);
    }
    // A negative valueRow means that the value in the image is not among the rows, and then none
    // may claim to be selected. Otherwise exactly one row is, and its name is the value.
    if (box.valueRow() >= 0)
        QCOMPARE(selected, QStringList{expected});
    else
        QVERIFY(selected.isEmpty());
    if (!pick) return;

    // After a pick it reads the new value, and the image holds it. (The events that tell a
    // screen reader so are checked over the real bus: offscreen, Qt sends none.)
    QVERIFY(box.rowCount() > 1);
    // Takes the row after the current one and wraps at the end: row 3 of 4 leads to (3 + 1) % 4 =
    // 0. Without a current row, -1 is raised to 0 and row 1 is taken. With at least two rows, the
    // result differs from the current row.
    const int row = (std::max(box.valueRow(), 0) + 1) % box.rowCount();
    const QString next = box.str[row].trimmed();
    StudioRig::pick(box, row);
    QTRY_VERIFY(!box.isOpen());
    QCOMPARE(head->text(QAccessible::Value), next);
    QCOMPARE(head->textInterface()->text(0, -1), next);
    // Reads the image again after the pick, so the box cannot pass by changing its own text alone.
    QCOMPARE(value(*rig), next);
    QCOMPARE(list->child(row)->state().selected, true);
}

// A row is a function that shows a window and calls check while it is up. A setup alone would not
// do for dialogs, since they may be gone by the time a setup returns.
void AccessTest::namesOnAPageAreDistinct_data() {
    QTest::addColumn<Visit>("visit");
    QTest::addColumn<QStringList>("names");  // some names the page must hold ('*': a prefix)

    const auto page = [](const Setup& setup) {
        return Visit([setup](StudioRig& r, const std::function<void(QWidget*)>& check) {
            setup(r);
            check(&r.window());
        });
    };
    const auto marker = [page](int m) {
        return page([m](StudioRig& r) {
            r.enterSettings();
            selectMarker(r, m);
        });
    };
    QTest::newRow("home") << page([](StudioRig&) {})
                          << QStringList{"Car", "Start Settings", "Minimise", "Close"};
    QTest::newRow("settings") << page([](StudioRig& r) { r.enterSettings(); })
                              << QStringList{"Back to the home page", "Left clutch paddle: *",
                                             "Right clutch paddle: *",
                                             "Knob switch, first marker: *",
                                             "Knob switch, second marker: *"};
    // With the panel open there are two ways back at once, from the panel to the page and from the
    // page to the home page. Their names have to tell them apart.
    QTest::newRow("button with its LED panel")
        << marker(14)
        << QStringList{"Back to the settings page", "Save and back to the settings page",
                       "Button function",           "LED",
                       "Back to the home page",     "Colour slot 14: *"};
    QTest::newRow("toggle switch with its LED panel")
        << marker(20) << QStringList{"Up function", "Down function", "LED"};
    QTest::newRow("clutch through the left paddle")
        << marker(22) << QStringList{"Left paddle function", "Right paddle function"};
    QTest::newRow("clutch through the right paddle")
        << marker(23) << QStringList{"Left paddle function", "Back to the settings page"};
    QTest::newRow("knob") << marker(24)
                          << QStringList{"Top left function", "Middle right function"};
    QTest::newRow("multi-directional switch")
        << marker(26) << QStringList{"Up function", "Turn left function", "Press function"};
    QTest::newRow("name dialog") << Visit([](StudioRig& r,
                                             const std::function<void(QWidget*)>& check) {
        r.enterSettings();
        bool shown = false;
        // The driver is called with the dialog while it is open, which gives the test its turn
        // there. It captures local variables by reference, so it is taken out again after the
        // click, before they go out of scope.
        Csave_as_form::setNextDriver([&](Csave_as_form& form) {
            shown = true;
            check(&form);
        });
        StudioRig::click(r.page().l[4]);
        Csave_as_form::setNextDriver(nullptr);
        // Shows that the click really opened the dialog. Without it, a dialog that never came up
        // would leave the names unchecked.
        QVERIFY(shown);
    }) << QStringList{"Enter Name", "OK", "Close"};
    QTest::newRow("firmware dialog")
        << Visit([](StudioRig& r, const std::function<void(QWidget*)>& check) {
               // Built directly on the window and shown without running it, so check is called in
               // the normal flow and the form is destroyed at the end of the row.
               Nfirmware_form::Cfirmware_form form(&r.window());
               form.show();
               check(&form);
           })
        << QStringList{"Close"};
}

void AccessTest::namesOnAPageAreDistinct() {
    QFETCH(Visit, visit);
    QFETCH(QStringList, names);
    QVERIFY(openRig());
    QStringList failures;
    bool checked = false;
    // Problems are collected and not asserted here, because a failed QVERIFY inside the callback
    // would leave only the callback. The verdict follows once the window is closed again.
    visit(*rig, [&](QWidget* window) {
        checked = true;
        QStringList problems;
        const QList<Node> nodes = treeOf(window, problems);
        failures << problems;
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
        // Asked of the window's own interface, since treeOf lists only what is below it.
        if (top->text(QAccessible::Name).trimmed().isEmpty()) failures << "the window has no name";
        QHash<QString, int> seen;
        for (const Node& n : nodes) {
            // Roles are not kept apart in the count: a button and a combo box with the same name
            // are a clash too, because the name is what the user hears.
            if (controlRoles().contains(n.role)) ++seen[n.name];
        }
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1)
                failures << QStringLiteral("%1 controls named '%2'").arg(it.value()).arg(it.key());
        }
        for (const QString& want : names) {
            const bool found =
                want.endsWith('*')
                    ? std::any_of(nodes.begin(), nodes.end(),
                                  [&](const Node& n) { return n.name.startsWith(want.chopped(1)); })
                    : std::any_of(nodes.begin(), nodes.end(),
                                  [&](const Node& n) { return n.name == want; });
            if (!found) failures << "missing '" + want + "'";
        }
        // The tree is added only when something has failed, so that the message shows what was
        // there and the final check for an empty list still works.
        if (!failures.isEmpty()) failures << dump(nodes);
        // A dialog is named, and its field belongs to it.
        if (auto* form = qobject_cast<Csave_as_form*>(window)) {
            if (top->role() != QAccessible::Dialog) failures << "the name dialog is no dialog";
            if (top->text(QAccessible::Name) != QLatin1String("Create a New Configuration"))
                failures << "the name dialog is named " + top->text(QAccessible::Name);
            QAccessibleInterface* field =
                QAccessible::queryAccessibleInterface(Csave_as_form::textbox);
            if (!field || !field->parent() || field->parent()->object() != form)
                failures << "the field's parent is not the dialog";
            // The link is checked in both directions: the field names the dialog as its parent,
            // and the dialog finds the field among its children.
            if (field && top->indexOfChild(field) < 0)
                failures << "the dialog does not list its field";
        }
        if (qobject_cast<Nfirmware_form::Cfirmware_form*>(window) &&
            top->text(QAccessible::Name) != QLatin1String("Firmware Update"))
            failures << "the firmware dialog is named " + top->text(QAccessible::Name);
    });
    QVERIFY(checked);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

void AccessTest::openListRowsAreListItems() {
    QVERIFY(openRig());
    Ccombobox& car = *Chome_panel::combobox;
    QAccessibleInterface* head = QAccessible::queryAccessibleInterface(car.item1.l[0]);
    tabTo(car.item1.l[0]);
    key(car.item1.l[0], Qt::Key_Return);
    QVERIFY(car.isOpen());
    QVERIFY(head->state().expanded);

    // The rows in view are items of the head's list, not texts of the page.
    QStringList problems;
    const QList<Node> nodes = treeOf(&rig->window(), problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    for (const Citem& row : car.item) {
        // Uses the text of the row widgets actually on screen and looks for it among all nodes of
        // the page. An open list must not add its rows to the page a second time beside the head's
        // own list.
        for (const Node& n : nodes)
            QVERIFY2(n.name != row.text, qPrintable("a row is a node of the page: " + n.name));
    }
    QAccessibleInterface* list = head->child(0);
    QVERIFY(!list->state().invisible);
    // The list counts all rows of the drop-down, not just those with a row widget in view, so a
    // screen reader can reach entries that would have to be scrolled to.
    QCOMPARE(list->childCount(), car.rowCount());
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), car.str[i]);
        QCOMPARE(item->parent(), list);
    }
    // The focus the keys move is on the very list item of the tree.
    key(car.base, Qt::Key_Down);
    const int current = car.currentRow();
    QVERIFY(current >= 0);
    // The same interface pointer is required, not just an equal name: child(row) has to return one
    // lasting object per row, or a screen reader would lose track of the item it was told about.
    QCOMPARE(list->focusChild(), list->child(current));
    QVERIFY(list->child(current)->state().focused);
    QCOMPARE(list->child(current)->text(QAccessible::Name), car.str[current]);
    // The list under a point is the head's part too.
    const QPoint inList = car.base->mapToGlobal(car.base->rect().center());
    // childAt takes screen coordinates, hence the mapping. The list must be found through the head
    // although it is drawn outside the head's own area.
    QCOMPARE(head->childAt(inList.x(), inList.y()), list);
    key(car.base, Qt::Key_Escape);
    QVERIFY(!car.isOpen());
    QVERIFY(list->state().invisible);
}

void AccessTest::sliderTakesAValueFromItsInterface() {
    // Set through the interface, the slider sends and stores what a drag to that value does.
    QByteArray sent[2];
    SVorn_Flash image[2];
    // The first pass sets the value through the interface, the second drags the knob to it, each
    // on its own rig. The two results are compared at the end.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(openRig());
        rig->enterSettings();
        Ctrackbar& day = rig->page().day_light;
        rig->clearWrites();
        if (pass == 0) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(day.back_container);
            // A fraction is given on purpose: 57.2 has to end as 57, because the image holds whole
            // numbers.
            iface->valueInterface()->setCurrentValue(57.2);
            QCOMPARE(iface->valueInterface()->currentValue().toInt(), 57);
        } else {
            // 57 lies 47 of 245 up the range: knob pixel 51 of 263 is the first that gives it.
            const QPoint grab = day.back_slider->rect().center();
            // Pixel 50 stands for 10 + 50 * 245 / 263 = 56.6 and pixel 51 for 57.5, so 51 is the
            // first whose whole part is 57. The knob's grab point is added so that its edge, not
            // the pointer, ends at 51.
            StudioRig::press(day.back_slider, grab);
            StudioRig::dragTo(day.back_slider, day.back_container, grab + QPoint(51, 0));
            StudioRig::release(day.back_slider, grab + QPoint(51, 0));
        }
        QCOMPARE(day.value, 57);
        QCOMPARE(int(flash.day_brightness), 57);
        // One request in total and one with command 0x03 together mean that nothing else was sent,
        // neither values passed on the way nor a second one on release.
        QCOMPARE(rig->writes().size(), std::size_t(1));
        QCOMPARE(rig->writes(0x03).size(), std::size_t(1));
        sent[pass] = bytesOf(rig->writes());
        image[pass] = flash;
        // The second pass has given its bytes and image by now. The checks below concern the
        // interface alone, so once is enough; cleanup removes the rig that is left.
        if (pass == 1) break;

        // Past either end it is the end; what is no number, or the value already set, sends
        // nothing.
        QAccessibleValueInterface* v =
            QAccessible::queryAccessibleInterface(day.back_container)->valueInterface();
        // Values outside the range are brought to the nearer end and not refused: 1000 becomes 255
        // and -3 becomes 10. The second also leaves the slider at 10, which the check on setting
        // an unchanged value needs.
        v->setCurrentValue(1000);
        QCOMPARE(int(flash.day_brightness), 255);
        v->setCurrentValue(-3);
        QCOMPARE(int(flash.day_brightness), 10);
        rig->clearWrites();
        v->setCurrentValue(QStringLiteral("bright"));
        v->setCurrentValue(std::nan(""));
        // The slider already stands at 10, so this call changes nothing and must not send a
        // request.
        v->setCurrentValue(10);
        QVERIFY(rig->writes().empty());
        QCOMPARE(int(flash.day_brightness), 10);
        // The night slider is its own.
        QAccessible::queryAccessibleInterface(rig->page().night_light.back_container)
            ->valueInterface()
            ->setCurrentValue(100);
        // Both values are read, so that a slider writing to the other one's byte would be noticed.
        QCOMPARE(int(flash.night_brightness), 100);
        QCOMPARE(int(flash.day_brightness), 10);
        rig.reset();
    }
    QCOMPARE(sent[0].toHex(), sent[1].toHex());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[0]), sizeof image[0]),
             QByteArray(reinterpret_cast<const char*>(&image[1]), sizeof image[1]));
}

// Creates the application object that widgets need and runs the private slots as tests. The moc
// include after it is needed because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(AccessTest)
#include "access_test.moc"
