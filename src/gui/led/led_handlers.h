#pragma once
// What the main window's palette and colour-slot handlers do. They act on the LED being
// edited (LedEditor, owned by the settings page) and on both LED panels: the button
// panel's for control indexes 14..19, the toggle-switch panel's for 20 and 21. The
// VORN_HUB_STUDIO handlers of the same names forward to these; wireLedPanel connects one
// LED panel's widgets to such handlers.

#include <functional>

class Cled_panel;
class LedEditor;
class MyLabel;
class QMouseEvent;
class QObject;

namespace led {

// Press on a palette: while the LED is on, the cursor jumps under the pointer (held 10
// pixels from its top-left, kept on the disc) and a drag begins. Nothing is sent.
void paletteDown(LedEditor& editor, MyLabel* sender, QMouseEvent* e);
// Move over a palette or a cursor during a drag: the cursor follows, kept on the disc; the
// colour goes into the editor, the cursor, the marker and the image, and one SetLED out.
void cursorMove(LedEditor& editor, MyLabel* sender, QMouseEvent* e);
// Left release on a filled slot's disc, while the LED is on: applies its colour and cursor.
void pickColor(LedEditor& editor, MyLabel* sender, QMouseEvent* e);
// Left release on a slot's frame, or its "Add" item: selects it; an empty one takes the
// current colour and cursor, and the file is rewritten. False when the file could not be
// (the table keeps the change for this run; the reason is logged).
bool addColor(LedEditor& editor, MyLabel* sender, QMouseEvent* e);
// The "Delete" item: empties the slot and rewrites the file. False as for addColor.
bool deleteColor(LedEditor& editor, MyLabel* sender, QMouseEvent* e);

using Handler = std::function<void(MyLabel*, QMouseEvent*)>;

struct Handlers {
    Handler addColor;
    Handler deleteColor;
    Handler pickColor;
    Handler cursorMove;
    Handler paletteDown;
};

// Redraws every slot of the panel from slot_data (color_id = k for slot k, so color_id
// ends at 13) and connects its frame and "Add" item to addColor, its "Delete" item to
// deleteColor, its disc to pickColor; the palette's and cursor's moves to cursorMove and
// the palette's press to paletteDown. The connections end with context.
void wireLedPanel(Cled_panel& panel, QObject* context, const Handlers& handlers);

}  // namespace led
