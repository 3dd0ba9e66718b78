#pragma once
// Both LED panels inside their sub-panels on a shown window, wired as the main window
// wires them, to a settings page whose selection the handlers act on. Only the markers of
// the page exist: the handlers paint them.

#include <QApplication>
#include <QFile>

#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "gui/led/led_handlers.h"
#include "gui/led/led_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/subpanels_fixture.h"
#include "gui/widgets/painters.h"

class LedRig : public SubpanelRig {
  public:
    Csetting_panel page;
    QObject context;

    bool startLed() {
        if (!start()) return false;
        for (int m = control::kButtonFirst; m < control::kClutch; ++m) {
            const int size = m < control::kToggleFirst ? 36 : 24;
            auto* marker = new MyLabel(base);
            marker->setNumber(m);
            marker->setGeometry(10 + 40 * (m - control::kButtonFirst), 10, size, size);
            page.l[std::size_t(m)] = marker;
        }
        return true;
    }

    // What the main window does once the slot file is read: redraw and wire every slot of
    // both panels, then the palettes.
    void wire() {
        const led::Handlers h{
            [this](MyLabel* s, QMouseEvent* e) { led::addColor(page.led_editor, s, e); },
            [this](MyLabel* s, QMouseEvent* e) { led::deleteColor(page.led_editor, s, e); },
            [this](MyLabel* s, QMouseEvent* e) { led::pickColor(page.led_editor, s, e); },
            [this](MyLabel* s, QMouseEvent* e) { led::cursorMove(page.led_editor, s, e); },
            [this](MyLabel* s, QMouseEvent* e) { led::paletteDown(page.led_editor, s, e); },
        };
        led::wireLedPanel(Ct80a_panel::led_panel, &context, h);
        led::wireLedPanel(Ckeil_panel::led_panel, &context, h);
    }

    // Selects control index as a marker click leaves it: its sub-panel in front, the
    // page's colour from the LED record.
    void select(int index, double h, double s, double v) {
        page.led_editor.assume(index, h, s, v);
        (control::kindOf(index) == control::Kind::Button ? Ckeil_panel::l[0] : Ct80a_panel::l[0])
            ->raise();
    }

    static Cled_panel& buttonLeds() { return Ckeil_panel::led_panel; }
    static Cled_panel& toggleLeds() { return Ct80a_panel::led_panel; }

    QByteArray slotFileBytes() const {
        QFile f(QString::fromStdString(slotFile().string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeSlotFile(const QByteArray& bytes) const {
        QFile f(QString::fromStdString(slotFile().string()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

// The same pixels, whatever format the label keeps its picture in.
inline bool samePicture(const QPixmap& shown, const QImage& expected) {
    return shown.toImage().convertToFormat(QImage::Format_ARGB32) ==
           expected.convertToFormat(QImage::Format_ARGB32);
}

inline QByteArray tableBytes() {
    return QByteArray(reinterpret_cast<const char*>(slot_data.data()), int(kColorSlotsFileSize));
}
