#pragma once
// The LED being edited: the control selected on the settings page, its colour as H, S, V
// and on screen, the LED record in the image and the SetLED that sends it. The settings
// page and the palette and colour-slot handlers change the selection only through here.

#include <QColor>
#include <cstdint>
#include <functional>

class Cled_panel;

// The on-screen colour of H, S, V, each taken in whole units.
QColor ledRgb(double h, double s, double v);

struct LedSelection {
    std::int32_t index = 0;  // control index of the selected marker; 0 before the first
    double H = 0;
    double S = 0;
    double V = 100;
    QColor color{Qt::white};  // ledRgb(H, S, V)
};

class LedEditor {
  public:
    // Paints the marker of a control with an LED in its selected look, in a colour.
    using MarkerPainter = std::function<void(int controlIndex, const QColor& colour)>;

    explicit LedEditor(MarkerPainter showSelected = {});

    const LedSelection& selection() const { return selection_; }
    bool hasLed() const;
    // The LED panel that serves a control index, or nullptr for a control without an LED:
    // the button panel's for 14..19, the toggle-switch panel's for 20 and 21.
    static Cled_panel* panelFor(int controlIndex);
    Cled_panel* panel() const { return panelFor(selection_.index); }

    // A marker click: the control becomes the selection. One with an LED takes its colour
    // from the record, and its panel shows it: cursor, switch, no slot highlighted; the
    // marker shows its selected look.
    void select(int controlIndex);
    // A palette drag: hue and saturation from the cursor, the value kept. The colour goes
    // into the cursor, the record, the marker and one SetLED.
    bool setHueSaturation(double h, double s);
    // A colour slot: the whole colour. The record, the marker and one SetLED follow when the
    // selection has an LED, and its panel's switch shows whether the colour is lit.
    bool setColour(double h, double s, double v);
    // The switch: the LED goes off, or fully on, in the record and with one SetLED; the
    // switch, the cursor and the marker show it.
    bool toggleLight();
    // The selection alone, with nothing shown, stored or sent (tests, benchmarks).
    void assume(int controlIndex, double h, double s, double v);

  private:
    // The selection's colour into its LED record, the marker and the hub. False when
    // nothing went out (no LED selected, or the link is down).
    bool storeAndSend();

    LedSelection selection_;
    MarkerPainter showSelected_;
};
