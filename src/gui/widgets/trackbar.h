#pragma once
// Ctrackbar: the drawn slider of the brightness settings. A 345 x 30 frame holds a minus
// button, a 277 x 14 track with a 14 x 14 knob, and a plus button; the track is filled
// from its left end to the knob's centre.
//
// The owner sets parent, location, min and max, calls Set once, and wires the rest itself:
// the knob's (back_slider's) mouseMoved to a handler that calls OnSliderMove, and the
// mouseReleased of add and minus to handlers that call stepBy(1) and stepBy(-1). The
// widgets belong to parent's widget tree; they exist from Set on.
//
// For the keyboard the track is the slider (value and range for screen readers): its
// arrow keys click minus or add, so a key step is exactly a click on them. A value that a
// screen reader sets is a drag of the knob to it, so the owner's drag handler stores and
// sends it as for the pointer.

#include <QObject>
#include <QPoint>
#include <QString>

class MyLabel;
class QMouseEvent;
class QWidget;

class Ctrackbar {
  public:
    static constexpr int kTrackWidth = 277;
    static constexpr int kKnobWidth = 14;
    static constexpr int kTravel = kTrackWidth - kKnobWidth;  // 263

    QWidget* parent = nullptr;
    MyLabel* base = nullptr;
    MyLabel* add = nullptr;
    MyLabel* minus = nullptr;
    MyLabel* back_slider = nullptr;     // the knob, on top of everything in the track
    MyLabel* fore_slider = nullptr;     // its copy inside the filled part
    MyLabel* back_container = nullptr;  // the track
    MyLabel* fore_container = nullptr;  // clips fore_bar; 7 + knob left wide
    MyLabel* fore_bar = nullptr;        // the filled track picture
    QPoint location;
    bool mouse_down = false;
    QPoint mouse_location_to_controller;  // grab point, in knob coordinates
    int max = 100;
    int min = 0;
    int value = 0;

    Ctrackbar() = default;
    Ctrackbar(const Ctrackbar&) = delete;
    Ctrackbar& operator=(const Ctrackbar&) = delete;

    void Set();
    // Moves the knob and the fill to value. value is not clamped; a value outside min..max
    // puts the knob at the nearer end.
    void Update();

    void OnSliderDown(MyLabel* sender, QMouseEvent* e);
    void OnSliderUp(MyLabel* sender, QMouseEvent* e);

    // The drag arithmetic: while mouse_down, value = (max - min) * x / 263 + min where x is
    // the pointer's x in the track less the grab point, kept within 0..263; then Update.
    // Returns whether a drag was under way (the owner then stores and sends value).
    bool OnSliderMove(MyLabel* sender, QMouseEvent* e);

    // value += delta unless that passes max (upwards) or min (downwards), then Update.
    // Returns whether it moved.
    bool stepBy(int delta);

    // Knob left for the current value, 0..263.
    int knobLeft() const;
    // The least knob left whose drag gives wanted (within min..max; a range wider than the
    // travel reaches only some values, and then the next one up).
    int knobLeftFor(int wanted) const;
    // A drag of the knob from where it is to knobLeftFor(wanted), through the knob's own
    // press, move and release; nothing when the value is wanted already.
    void dragKnobTo(int wanted);

    // Names the slider and its two buttons for screen readers (after Set).
    void setAccessibleName(const QString& name);

  private:
    QObject context_;  // ends the connections to the labels with this slider
};
