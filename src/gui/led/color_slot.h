#pragma once
// The fourteen colour slots: the slot table slot_data that both LED panels show, its file
// files/color_slots (the 140 bytes of the table, nothing else), and Ccolor_slot, one
// slot's frame, colour disc and context menus.

#include <QColor>
#include <QPoint>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

class MyLabel;
class QMouseEvent;

#pragma pack(push, 1)
struct Sslot {
    std::uint8_t empty;  // 1: no colour
    std::uint16_t H;     // H, S, V laid out as SLed
    std::uint8_t S;
    std::uint8_t V;
    std::uint8_t reserved;  // carried between file and memory, never written here
    std::uint16_t cursor_top;
    std::uint16_t cursor_left;
};
#pragma pack(pop)
static_assert(sizeof(Sslot) == 10, "Sslot is a packed 10-byte record");

constexpr int kColorSlots = 14;
constexpr std::size_t kColorSlotsFileSize = sizeof(Sslot) * kColorSlots;  // 140
constexpr const char* kColorSlotsFile = "color_slots";

// The one slot table, and the number of the slot acted on last.
extern std::array<Sslot, kColorSlots> slot_data;
extern std::int32_t color_id;

// The built-in table (slot 0 black and filled, 1..13 empty) and color_id 0.
void resetColorSlots();
// Reads files/color_slots. Only a file that holds the whole table replaces it: a missing
// or short file keeps what is in memory.
void readColorSlots();
// Replaces files/color_slots with the table, whole or not at all (temp file, then rename).
bool writeColorSlots();

class Ccolor_slot {
  public:
    static constexpr int kBaseSize = 36;
    static constexpr int kDiscSize = 26;
    static constexpr QPoint kDiscPlace{5, 5};

    MyLabel* parent = nullptr;  // the LED panel's background
    MyLabel* base = nullptr;    // the frame; release adds
    MyLabel* slot = nullptr;    // the colour disc; release picks
    // Context menus of one item each: "Delete" on the disc, "Add" on the frame. Each opens
    // on a right-button release and closes when its item is released or on a click elsewhere.
    MyLabel* menu_delete = nullptr;
    MyLabel* item_delete = nullptr;
    MyLabel* menu_add = nullptr;
    MyLabel* item_add = nullptr;
    QPoint location;          // of base in the LED panel
    QColor color;             // the disc's colour
    std::int32_t number = 0;  // the slot's number, also the name of base, slot and items

    // Builds the widgets and menus (parent, location and number set first) and draws.
    void Set();
    // Draws record `number` of slot_data: an empty one as the bare frame, a filled one as
    // its colour disc. Callers set color_id to the slot's number first, as every slot
    // operation acts on slot color_id.
    void Update();

    // The frame alone, or the white ring that marks the selected slot.
    void showPlainFrame();
    void showHighlight();

    // The menu items' texts; the menus take the items' size.
    void setMenuTexts(const QString& add, const QString& del);

  private:
    MyLabel* buildMenu(MyLabel*& item, MyLabel* owner);
};
