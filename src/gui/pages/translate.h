#pragma once
// The interface texts of the main window's panels, and the placement rules for captions
// that sit on a button. The texts are English; there is no other set.
//
// The panels build their labels with these texts already, so that tops computed at build
// time fit them; the main window's Translate gives the final texts and centres again.

#include <QRect>
#include <QWidget>
#include <string_view>

class MyLabel;

struct LabelText {
    int label;  // index in the panel's l
    const char* text;
};

namespace texts {

inline constexpr LabelText kHome[] = {
    {7, "Start Settings"},
    {8, "Select Your Car"},
    {15, "Connect your hub to PC"},
    {16, "Loading..."},
};

inline constexpr LabelText kSettings[] = {
    {6, "Starting Light Effect"},
    {7, "Brightness"},
    {8, "Configration"},
    {9, "New"},
    {10, "Save"},
    {11, "Daytime"},
    {12, "Nighttime"},
    {13, "Most cars are supported"},
};

// Title, heading and "Save" caption of each control sub-panel.
inline constexpr LabelText kClutch[] = {
    {4, "Clutch Setting"}, {5, "Mapping Functions"}, {6, "Save"}};
inline constexpr LabelText kKnob[] = {
    {6, "Selected Knob Switch Setting"}, {7, "Mapping Functions"}, {8, "Save"}};
inline constexpr LabelText kMultiSwitch[] = {
    {5, "Selected Multi-Directional Switch Setting"}, {6, "Mapping Functions"}, {7, "Save"}};
inline constexpr LabelText kButtons[] = {
    {3, "Selected Button Setting"}, {4, "Mapping Functions"}, {5, "Save"}};
inline constexpr LabelText kToggles[] = {
    {3, "Selected Toggle Switch Setting"}, {4, "Mapping Functions"}, {5, "Save"}};

inline constexpr const char* kLed = "LED";
inline constexpr const char* kAdd = "Add";
inline constexpr const char* kDelete = "Delete";

// The text of label in table (empty when the table has none).
template <std::size_t N>
constexpr const char* of(const LabelText (&table)[N], int label) {
    for (const LabelText& t : table) {
        if (t.label == label) return t.text;
    }
    return "";
}

}  // namespace texts

// Horizontal centre on the parent: left = parent width / 2 - own width / 2.
inline void centreHorizontally(QWidget* w) {
    if (w && w->parentWidget()) w->move(w->parentWidget()->width() / 2 - w->width() / 2, w->y());
}

// Centre on the parent both ways, in integer halves.
inline void centreOnParent(QWidget* w) {
    if (!w || !w->parentWidget()) return;
    const QWidget* p = w->parentWidget();
    w->move(p->width() / 2 - w->width() / 2, p->height() / 2 - w->height() / 2);
}

// The note on the settings page ends this far inside the page's right edge.
inline constexpr int kNoteMargin = 20;

inline void alignNote(QWidget* note) {
    if (note && note->parentWidget())
        note->move(note->parentWidget()->width() - kNoteMargin - note->width(), note->y());
}

// Sets the text and sizes the label to it.
void setFittedText(MyLabel* label, const char* text);
