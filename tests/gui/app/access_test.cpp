// Keyboard and screen-reader use of the whole tool against the in-process hub: what the
// accessible tree shows on each page, Tab order over what is shown, and that every key path
// sends the hub exactly what the same mouse action sends.

#include "gui/widgets/access.h"

#include <QAccessible>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <memory>

#include "core/device/flash.h"
#include "gui/app/assembly_fixture.h"
#include "gui/led/color_slot.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"

namespace {

struct Node {
    QAccessible::Role role;
    QString name;
    QObject* object;
    bool invisible;
};

// Depth first; problems collects broken links between parents and children.
void walk(QAccessibleInterface* iface, QList<Node>& out, QStringList& problems) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (child == nullptr) {
            problems << QStringLiteral("child %1 of %2 is null")
                            .arg(i)
                            .arg(iface->text(QAccessible::Name));
            continue;
        }
        if (child->parent() == nullptr || child->parent()->object() != iface->object())
            problems << QStringLiteral("%1 does not name its parent")
                            .arg(child->text(QAccessible::Name));
        if (iface->indexOfChild(child) != i)
            problems << QStringLiteral("%1 is not found at its index")
                            .arg(child->text(QAccessible::Name));
        out << Node{child->role(), child->text(QAccessible::Name), child->object(),
                    bool(child->state().invisible)};
        walk(child, out, problems);
    }
}

QList<Node> treeOf(QWidget* window, QStringList& problems) {
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(window), nodes, problems);
    return nodes;
}

QString dump(const QList<Node>& nodes) {
    QStringList lines;
    for (const Node& n : nodes) lines << QStringLiteral("%1 '%2'").arg(int(n.role)).arg(n.name);
    return lines.join(QLatin1Char('\n'));
}

bool has(const QList<Node>& nodes, QAccessible::Role role, const QString& name) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& n) { return n.role == role && n.name == name; });
}

bool hasNamePrefix(const QList<Node>& nodes, QAccessible::Role role, const QString& prefix) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& n) { return n.role == role && n.name.startsWith(prefix); });
}

using Setup = std::function<void(StudioRig&)>;
using Rows = QList<QPair<int, QString>>;  // role, name (a name ending in '*' is a prefix)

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
    w->setFocus(Qt::TabFocusReason);
}

QByteArray bytesOf(const std::vector<HidData_t>& writes) {
    QByteArray all;
    for (const HidData_t& r : writes)
        all.append(reinterpret_cast<const char*>(&r), static_cast<qsizetype>(sizeof r));
    return all;
}

}  // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Rows)

class AccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    // A fresh window on the demo hub, on the home page.
    void openRig() {
        rig = std::make_unique<StudioRig>();
        if (!rig->usable()) QFAIL(qPrintable(rig->unusableReason()));
        QVERIFY(rig->open());
    }

  private slots:
    void cleanup() { rig.reset(); }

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
};

void AccessTest::treeShowsOnlyTheShownPage_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Rows>("present");
    QTest::addColumn<QStringList>("absent");

    using R = QAccessible::Role;
    QTest::newRow("home") << Setup([](StudioRig&) {})
                          << Rows{{R::PushButton, "Minimise"},
                                  {R::PushButton, "Close"},
                                  {R::PushButton, "Start Settings"},
                                  {R::StaticText, "Select Your Car"}}
                          << QStringList{"Back", "Daytime brightness", "Button 1*", "Save",
                                         "Connect your hub to PC*"};
    QTest::newRow("settings") << Setup([](StudioRig& r) { r.enterSettings(); })
                              << Rows{{R::PushButton, "Back"},
                                      {R::PushButton, "New"},
                                      {R::PushButton, "Save"},
                                      {R::Slider, "Daytime brightness"},
                                      {R::PushButton, "Daytime brightness up"},
                                      {R::PushButton, "Nighttime brightness down"},
                                      {R::PushButton, "Button 1: *"},
                                      {R::PushButton, "Toggle switch 2: *"},
                                      {R::PushButton, "Clutch paddles: *"},
                                      {R::PushButton, "Knob switch: *"},
                                      {R::PushButton, "Multi-directional switch 1: *"},
                                      {R::StaticText, "Starting Light Effect"}}
                              << QStringList{"Start Settings", "Select Your Car", "Palette*",
                                             "LED"};
    QTest::newRow("button panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 14);
    })
                                  << Rows{{R::PushButton, "Back"},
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
                {R::CheckBox, "LED"},
                {R::ColorChooser, "Palette: #*"},
                {R::PushButton, "Colour slot 7: empty"}}
        << QStringList{"Selected Button Setting", "Daytime brightness", "Start Settings"};
    QTest::newRow("clutch panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 23);
    }) << Rows{{R::StaticText, "Clutch Setting"}, {R::PushButton, "Clutch paddles: *"}}
                                  << QStringList{"Palette*", "LED", "Daytime brightness"};
    QTest::newRow("knob panel") << Setup([](StudioRig& r) {
        r.enterSettings();
        selectMarker(r, 24);
    }) << Rows{{R::StaticText, "Selected Knob Switch Setting"}, {R::PushButton, "Knob switch: *"}}
                                << QStringList{"Palette*", "Clutch Setting", "Daytime brightness"};
    QTest::newRow("multi-directional switch panel")
        << Setup([](StudioRig& r) {
               r.enterSettings();
               selectMarker(r, 26);
           })
        << Rows{{R::StaticText, "Selected Multi-Directional Switch Setting"},
                {R::PushButton, "Multi-directional switch 1: *"}}
        << QStringList{"Palette*", "LED", "Daytime brightness"};
}

void AccessTest::treeShowsOnlyTheShownPage() {
    QFETCH(Setup, setup);
    QFETCH(Rows, present);
    QFETCH(QStringList, absent);
    openRig();
    setup(*rig);

    QStringList problems;
    const QList<Node> nodes = treeOf(&rig->window(), problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    for (const Node& n : nodes) {
        QVERIFY2(!n.name.trimmed().isEmpty(), qPrintable("nameless node\n" + dump(nodes)));
        QVERIFY2(n.role != QAccessible::Pane && n.role != QAccessible::NoRole,
                 qPrintable("a bare picture is exposed: " + n.name));
        QVERIFY2(!n.invisible, qPrintable("exposed while not shown: " + n.name));
        // Nothing of a page covered by another, or of a hidden one, is exposed.
        auto* w = qobject_cast<QWidget*>(n.object);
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
    openRig();
    QStringList problems;
    QVERIFY(!hasNamePrefix(treeOf(&rig->window(), problems), QAccessible::StatusBar, ""));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&rig->window());
    QCOMPARE(window->text(QAccessible::Description), QString());

    rig->hub().unplug();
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
    QCOMPARE(a11y::focusChain(&rig->window()).size(), 2);

    // A hub this user may not open: the status says so, with the way out.
    rig->hub().setOpenError(EACCES);
    rig->hub().plug();
    QTRY_VERIFY(window->text(QAccessible::Description)
                    .startsWith("Hub found: no permission You may not open it. Run: sudo install"));
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(Chome_panel::l[14]);
    QCOMPARE(overlay->text(QAccessible::Name), window->text(QAccessible::Description));

    // What the pointer cannot reach under the overlay, the keys cannot work either.
    MyLabel* start = Chome_panel::l[6];
    tabTo(start);
    key(start, Qt::Key_Return);
    QVERIFY(!rig->page().pageShown());
    key(start, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Chome_panel::l[1]);
}

void AccessTest::tabVisitsEachShownControlOnceInReadingOrder() {
    openRig();
    rig->enterSettings();
    selectMarker(*rig, 14);
    QWidget& w = rig->window();
    w.setFocus();
    const QList<QWidget*> chain = a11y::focusChain(&w);
    QVERIFY(chain.size() > 20);

    QList<QWidget*> visited;
    for (int i = 0; i < chain.size(); ++i) {
        key(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, chain);
    for (QWidget* c : visited) QVERIFY(a11y::shown(c));
    // Once round, Tab starts again at the first; Shift+Tab walks back.
    key(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), chain.first());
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
    QCOMPARE(at(rig->page().l[5]), -1);
    QCOMPARE(at(rig->page().day_light.back_container), -1);
    QCOMPARE(at(Chome_panel::l[6]), -1);
}

void AccessTest::focusMarkShowsOnlyWithKeyboardFocus() {
    openRig();
    QWidget& w = rig->window();
    MyLabel* start = Chome_panel::l[6];
    const QRect box(start->mapTo(&w, QPoint(0, 0)), start->size());
    const QImage before = w.grab().toImage();

    tabTo(start);
    const QImage marked = w.grab().toImage();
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
    w.setFocus();
    QCOMPARE(w.grab().toImage(), before);

    // A click of the pointer on the marked control takes the mark away too.
    tabTo(start);
    QVERIFY(start->keyboardFocus());
    StudioRig::click(start, QPoint(3, 3));
    QVERIFY(!start->keyboardFocus());
}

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
    QTest::newRow("slider Shift+Left = ten minus clicks")
        << Setup(settings) << Setup([](StudioRig& r) {
               tabTo(r.page().day_light.back_container);
               key(r.page().day_light.back_container, Qt::Key_Left, Qt::ShiftModifier);
           })
        << Setup([](StudioRig& r) {
               for (int i = 0; i < 10; ++i) StudioRig::click(r.page().day_light.minus);
           })
        << 0x03;
    QTest::newRow("palette right = one-pixel drag") << Setup(button2) << Setup([](StudioRig& r) {
        MyLabel* palette = Ckeil_panel::led_panel.l[Cled_panel::Palette];
        tabTo(palette);
        key(palette, Qt::Key_Right);
        QCOMPARE(r.page().index, 15);
    }) << Setup([](StudioRig&) {
        MyLabel* cursor = Ckeil_panel::led_panel.l[Cled_panel::Cursor];
        const QPoint grab = cursor->rect().center();
        StudioRig::press(cursor, grab);
        StudioRig::dragTo(cursor, cursor, grab + QPoint(1, 0));
        StudioRig::release(cursor, grab + QPoint(1, 0));
    }) << 0x01;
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
    QTest::newRow("filled colour slot enter = click on its disc")
        << Setup(button2) << Setup([](StudioRig&) {
               MyLabel* slot = Ckeil_panel::led_panel.color_slot[0].base;
               tabTo(slot);
               key(slot, Qt::Key_Return);
           })
        << Setup([](StudioRig&) { StudioRig::click(Ckeil_panel::led_panel.color_slot[0].slot); })
        << 0x01;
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
    for (int pass = 0; pass < 2; ++pass) {
        openRig();
        prepare(*rig);
        rig->clearWrites();
        (pass == 0 ? byKey : byMouse)(*rig);
        QTest::qWait(20);
        sent[pass] = bytesOf(rig->writes());
        image[pass] = flash;
        if (command >= 0) {
            QVERIFY2(!rig->writes(static_cast<std::uint8_t>(command)).empty(),
                     pass == 0 ? "the key sent nothing" : "the mouse sent nothing");
            QCOMPARE(rig->writes().size(), rig->writes(static_cast<std::uint8_t>(command)).size());
        }
        rig.reset();
    }
    QCOMPARE(sent[0].toHex(), sent[1].toHex());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&image[0]), sizeof image[0]),
             QByteArray(reinterpret_cast<const char*>(&image[1]), sizeof image[1]));
}

void AccessTest::escapeOnTheSettingsPageGoesBack() {
    openRig();
    // Enter on "Start Settings" opens the page as the click does.
    tabTo(Chome_panel::l[6]);
    key(Chome_panel::l[6], Qt::Key_Return);
    QVERIFY(rig->page().pageShown());
    // The focused control went with the home page: the keyboard focus moved on to the
    // settings page's column where it was, not to the window buttons.
    auto* focus = qobject_cast<MyLabel*>(QApplication::focusWidget());
    QVERIFY(focus && a11y::shown(focus) && focus->keyboardFocus());
    QVERIFY(rig->page().l[0]->isAncestorOf(focus));

    // "Back" of a sub-panel sends the panel behind the page: the focus stays in view there.
    selectMarker(*rig, 22);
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
    QVERIFY(!StudioRig::inFront(Ckeil_panel::l[0], rig->page().l[0]));
    QCOMPARE(QApplication::focusWidget(), rig->page().l[14]);
    QVERIFY(rig->page().l[14]->keyboardFocus());

    selectMarker(*rig, 20);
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
    openRig();
    rig->enterSettings();
    MyLabel* track = rig->page().day_light.back_container;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(track);
    QVERIFY(iface && iface->valueInterface());
    QCOMPARE(iface->role(), QAccessible::Slider);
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
    rig->clearWrites();
    tabTo(track);
    key(track, Qt::Key_Right);
    QCOMPARE(rig->page().day_light.value, 255);
    QVERIFY(rig->writes().empty());

    // A marker reads as pressed while its control is the one being edited.
    QAccessibleInterface* marker = QAccessible::queryAccessibleInterface(rig->page().l[14]);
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
    QVERIFY(!sw->state().checked);
    QVERIFY(marker->state().checked);
}

void AccessTest::slotMenuOpensAndClosesByKeyboard() {
    openRig();
    rig->enterSettings();
    selectMarker(*rig, 14);
    Ccolor_slot& filled = Ckeil_panel::led_panel.color_slot[0];
    QVERIFY(slot_data[0].empty == 0);

    // The menu key opens "Delete" on a filled slot; Escape closes it and nothing changes.
    tabTo(filled.base);
    key(filled.base, Qt::Key_Menu);
    QTRY_VERIFY(filled.menu_delete->isVisible());
    QCOMPARE(QApplication::focusWidget(), filled.item_delete);
    key(filled.item_delete, Qt::Key_Escape);
    QTRY_VERIFY(!filled.menu_delete->isVisible());
    QVERIFY(slot_data[0].empty == 0);

    // Opened again, Enter picks "Delete" as its click does.
    tabTo(filled.base);
    key(filled.base, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(filled.menu_delete->isVisible());
    key(filled.item_delete, Qt::Key_Return);
    QTRY_VERIFY(!filled.menu_delete->isVisible());
    QVERIFY(slot_data[0].empty == 1);
    QAccessibleInterface* slot = QAccessible::queryAccessibleInterface(filled.base);
    QCOMPARE(slot->text(QAccessible::Name), QString("Colour slot 1: empty"));
}

QTEST_MAIN(AccessTest)
#include "access_test.moc"
