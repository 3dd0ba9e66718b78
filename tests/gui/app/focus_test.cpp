// Where the keyboard focus is and whether it is seen, in the assembled window: the mark on
// every kind of control, the focus after each dialog, Escape and page change, and long
// names that are shortened where they are shown and whole where they are asked for.

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/preset_actions.h"
#include "gui/app/assembly_fixture.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/dialogs/save_as_form.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

using ControlOf = std::function<QWidget*(StudioRig&)>;
Q_DECLARE_METATYPE(ControlOf)

namespace {

void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }

// A control has the keys, shown on this window.
bool controlFocused(QWidget& window) {
    const QWidget* f = QApplication::focusWidget();
    return f != nullptr && f->window() == &window && f->isVisible() &&
           (f->focusPolicy() & Qt::TabFocus) != 0;
}

// Pixels of the control that the mark changes strongly (by more than a third of the
// colour range), against its look without the focus.
int markedPixels(const QImage& plain, const QImage& marked) {
    int n = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor a = plain.pixelColor(x, y);
            const QColor b = marked.pixelColor(x, y);
            const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
            n += d > 255;
        }
    }
    return n;
}

// Runs `step` on the dialog that opens next, once it has the keys.
void onNextDialog(std::function<void(QWidget*)> step) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step, tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && dialog->isActiveWindow()) {
            poll->stop();
            poll->deleteLater();
            step(dialog);
        } else if (++*tries > 1000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

}  // namespace

class FocusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StudioRig> rig;

    void openRig() {
        rig = std::make_unique<StudioRig>();
        QVERIFY2(rig->usable(), qPrintable(rig->unusableReason()));
        QVERIFY(rig->open());
    }

  private slots:
    void cleanup() {
        setFirmwareDialogRunner(nullptr);
        rig.reset();
    }

    void theMarkStandsOutOnEveryKindOfControl_data();
    void theMarkStandsOutOnEveryKindOfControl();
    void aShownWindowHasAFocusedControl();
    void dialogsGiveTheFocusBackToTheirOpener();
    void escapeAndPageChangesKeepTheFocusInView();
    void longPresetNamesAreShortenedAndWholeWhereAsked();
};

void FocusTest::theMarkStandsOutOnEveryKindOfControl_data() {
    QTest::addColumn<bool>("settings");  // on the settings page, with button 1's sub-panel
    QTest::addColumn<ControlOf>("control");
    const auto page = [](StudioRig& r) -> Csetting_panel& { return r.page(); };
    QTest::newRow("window button")
        << false << ControlOf([](StudioRig&) -> QWidget* { return Chome_panel::l[1]; });
    QTest::newRow("accent button Start Settings")
        << false << ControlOf([](StudioRig&) -> QWidget* { return Chome_panel::l[6]; });
    QTest::newRow("car drop-down")
        << false
        << ControlOf([](StudioRig&) -> QWidget* { return Chome_panel::combobox->item1.l[0]; });
    QTest::newRow("accent button Save")
        << true << ControlOf([page](StudioRig& r) -> QWidget* { return page(r).l[5]; });
    QTest::newRow("marker") << true << ControlOf([page](StudioRig& r) -> QWidget* {
        return page(r).l[15];
    });
    QTest::newRow("slider") << true << ControlOf([page](StudioRig& r) -> QWidget* {
        return page(r).day_light.back_container;
    });
    QTest::newRow("LED switch") << true << ControlOf([](StudioRig&) -> QWidget* {
        return Ckeil_panel::led_panel.l[Cled_panel::Switch];
    });
    QTest::newRow("palette") << true << ControlOf([](StudioRig&) -> QWidget* {
        return Ckeil_panel::led_panel.l[Cled_panel::Palette];
    });
    QTest::newRow("colour slot") << true << ControlOf([](StudioRig&) -> QWidget* {
        return Ckeil_panel::led_panel.color_slot[0].base;
    });
    QTest::newRow("sub-panel Save") << true << ControlOf([](StudioRig&) -> QWidget* {
        return Ckeil_panel::l[Ckeil_panel::kFrame.save];
    });
}

// A ring of two colours: on the accent buttons the mark is no colour change of the button.
void FocusTest::theMarkStandsOutOnEveryKindOfControl() {
    QFETCH(bool, settings);
    QFETCH(ControlOf, control);
    openRig();
    if (settings) {
        rig->enterSettings();
        StudioRig::click(rig->page().l[14]);
    }
    QWidget* w = control(*rig);
    QVERIFY(w && w->isVisible());
    QWidget* other = settings ? static_cast<QWidget*>(rig->page().l[1]) : Chome_panel::l[2];
    other->setFocus(Qt::TabFocusReason);
    const QImage plain = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QVERIFY(w->hasFocus());
    const QImage marked = w->grab().toImage();
    const int n = markedPixels(plain, marked);
    // At least the ring's length once round.
    QVERIFY2(n >= w->width() + w->height(), qPrintable(QString::number(n)));
}

void FocusTest::aShownWindowHasAFocusedControl() {
    openRig();
    QTRY_VERIFY(controlFocused(rig->window()));
    // As opened, without a mark: none shows until a key moves the focus.
    auto* label = qobject_cast<MyLabel*>(QApplication::focusWidget());
    QVERIFY(label == nullptr || !label->keyboardFocus());
    // The focused control hidden with nothing after it: the focus moves on to one shown.
    QApplication::focusWidget()->clearFocus();
    QTRY_VERIFY(controlFocused(rig->window()));
}

// With OK or Escape, the New dialog and the firmware dialog hand the keys back to the
// control that had them, mark and all.
void FocusTest::dialogsGiveTheFocusBackToTheirOpener() {
    openRig();
    rig->enterSettings();
    MyLabel* newButton = rig->page().l[4];
    for (const bool ok : {true, false}) {
        newButton->setFocus(Qt::TabFocusReason);
        bool ran = false;
        onNextDialog([&ran, ok](QWidget* dialog) {
            ran = true;
            QWidget* field = QApplication::focusWidget();
            QTest::keyClicks(field, QStringLiteral("Focus"));
            key(field != nullptr ? field : dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        key(newButton, Qt::Key_Return);
        QVERIFY(ran);
        QTRY_COMPARE(QApplication::focusWidget(), newButton);
        QVERIFY(newButton->keyboardFocus());
        QVERIFY(controlFocused(rig->window()));
    }

    vorn.updating = 0;  // a dialog that may be closed
    MyLabel* start = rig->page().l[1];
    start->setFocus(Qt::TabFocusReason);
    bool ran = false;
    onNextDialog([&ran](QWidget* dialog) {
        ran = true;
        key(dialog, Qt::Key_Escape);
    });
    runFirmwareDialog(&rig->window());
    QVERIFY(ran);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QVERIFY(start->keyboardFocus());
}

void FocusTest::escapeAndPageChangesKeepTheFocusInView() {
    openRig();
    QWidget& window = rig->window();
    // Into the page by key, and out by the back arrow's key: a control has the keys each time.
    Chome_panel::l[6]->setFocus(Qt::TabFocusReason);
    key(Chome_panel::l[6], Qt::Key_Return);
    QVERIFY(rig->page().pageShown());
    QTRY_VERIFY(controlFocused(window));
    rig->page().l[1]->setFocus(Qt::TabFocusReason);
    key(rig->page().l[1], Qt::Key_Space);
    QVERIFY(!rig->page().pageShown());
    QTRY_VERIFY(controlFocused(window));

    // Escape from every part of a sub-panel: back to the page, on the control's marker.
    rig->enterSettings();
    StudioRig::click(rig->page().l[22]);
    for (QWidget* from :
         std::initializer_list<QWidget*>{Cclutch_panel::l[Cclutch_panel::kFrame.back],
                                         Cclutch_panel::l[Cclutch_panel::kFrame.save]}) {
        StudioRig::click(rig->page().l[22]);
        from->setFocus(Qt::TabFocusReason);
        key(from, Qt::Key_Escape);
        QVERIFY(rig->page().pageShown());
        QTRY_VERIFY(controlFocused(window));
        QCOMPARE(QApplication::focusWidget(), rig->page().l[22]);
    }
    // A click on the page's picture leaves a plain label focused; Escape still goes back.
    StudioRig::click(rig->page().l[0]);
    key(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!rig->page().pageShown());
    QTRY_VERIFY(controlFocused(window));
    QCOMPARE(QApplication::focusWidget(), Chome_panel::l[6]);
}

// A 48-character name (the 50-byte limit allows it) in the preset list and its head.
void FocusTest::longPresetNamesAreShortenedAndWholeWhereAsked() {
    openRig();
    rig->enterSettings();
    const std::string longName(48, 'W');
    QVERIFY(savePreset(rig->page().path, longName, flash));
    rig->page().refreshPresets();
    Ccombobox& presets = rig->page().combobox2;
    const QString whole = QString::fromStdString(longName);
    const int at = presets.str.indexOf(whole);
    QVERIFY(at >= 0);

    StudioRig::click(presets.item1.l[0], QPoint(20, 10));
    QTRY_VERIFY(presets.isOpen());
    for (int i = 0; i < at && presets.row(at) == nullptr; ++i) key(presets.base, Qt::Key_Down);
    QTRY_VERIFY(presets.row(at) != nullptr);
    Citem& row = *presets.row(at);
    QVERIFY(row.l[1]->text().endsWith(QChar(0x2026)));
    QVERIFY(!row.l[2]->picture().isNull());  // the delete icon
    QVERIFY(row.l[1]->geometry().right() < row.l[2]->x());
    QCOMPARE(row.l[0]->toolTip(), whole);
    QCOMPARE(row.l[0]->accessibleName(), whole);
    key(presets.base, Qt::Key_Escape);

    presets.setHeadText(whole);
    MyLabel* headText = presets.item1.l[1];
    QVERIFY(headText->text().endsWith(QChar(0x2026)));
    QVERIFY(headText->geometry().right() < presets.item1.l[2]->x());
    QCOMPARE(presets.item1.l[0]->toolTip(), whole);
    QCOMPARE(presets.headText(), whole);
    // A name that fits is shown whole, without a tooltip.
    presets.setHeadText(QStringLiteral("Short"));
    QCOMPARE(headText->text(), QStringLiteral("Short"));
    QVERIFY(presets.item1.l[0]->toolTip().isEmpty());
}

QTEST_MAIN(FocusTest)
#include "focus_test.moc"
