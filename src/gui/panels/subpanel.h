#pragma once
// What the five control sub-panels share: the frame (panel, back button, "Save" button with
// its caption, title, heading), placing their drop-downs, refilling them with a car's
// function list and showing the image's codes in their heads, with the clamp to 99.
//
// A member keeps its labels in a static array l; the frame's labels sit at different
// places of it in each member (FrameSlots). Which image byte a drop-down stands for comes
// from control_map.h through the control index and the drop-down's id.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue/function_list.h"

class Ccombobox;
class MyLabel;
class QWidget;

namespace subpanel {

// The panel on the window's base surface, the right-hand column of the settings page.
inline constexpr QPoint kPlace{825, 70};
inline constexpr QSize kSize{360, 615};
inline constexpr QPoint kBackPlace{320, 10};
inline constexpr QSize kBackSize{30, 30};
inline constexpr QPoint kSavePlace{15, 565};
inline constexpr QSize kSaveSize{330, 32};
inline constexpr QPoint kTitlePlace{15, 10};
inline constexpr QPoint kHeadingPlace{15, 65};
// The head of a drop-down that sits on a panel is filled with the panel's colour, so its
// rounded corners show the panel and not what lies under it.
inline constexpr int kPanelGrey = 28;

// Where the frame's labels sit in a member's l (l[0] is always the panel).
struct FrameSlots {
    int back;
    int save;
    int title;
    int heading;
    int caption;
};

// A picture of a member: label slot, file under images/, place and size in the panel.
struct Picture {
    int label;
    const char* file;
    QPoint place;
    QSize size;
};

// A drop-down of a member: its id (the input number a pick sends), place and size, and what
// it chooses, as a screen reader names it.
struct ComboPlace {
    int id;
    QPoint place;
    QSize size;
    const char* name;
};

// The texts of a member's frame, from the interface-text table (title, heading, caption).
struct FrameTexts {
    const char* title;
    const char* heading;
    const char* save;
};

// A member's frame texts from an interface-text table of {label, text} rows.
template <class Table>
FrameTexts frameTexts(const Table& table, const FrameSlots& frame) {
    const auto of = [&table](int label) -> const char* {
        for (const auto& row : table) {
            if (row.label == label) return row.text;
        }
        return "";
    };
    return {of(frame.title), of(frame.heading), of(frame.caption)};
}

// Creates l[0] on parent and the frame's labels as its children, painted and placed, with
// their texts; the caption is centred on the "Save" button.
void buildFrame(MyLabel** l, QWidget* parent, const FrameSlots& frame, const FrameTexts& texts);
// Gives the frame new texts, sizes the labels to them and centres the caption again.
void setFrameTexts(MyLabel** l, const FrameSlots& frame, const FrameTexts& texts);
// Creates l[p.label] on l[0] showing the picture.
void addPicture(MyLabel** l, const Picture& p);
// Gives a drop-down its parent, id, place and size; it is built by the first fill.
void placeCombo(Ccombobox& box, QWidget* parent, const ComboPlace& place);

// A car's function list as the drop-downs show it.
QStringList toList(const std::vector<std::string>& names);
// Gives the drop-down the list; builds it on the first fill, else rebuilds its rows.
void fill(Ccombobox& box, const QStringList& list, bool build);

// The catalogue entry of the image's car, or nullptr when the catalogue has none there.
const CcarsInfo* currentCar();

// The highest code the hub stores (the last entry of location_in_list); codes above it
// are clamped to it.
inline constexpr int kCodeLimit = CcarsInfo::kCodeCount - 1;

// For each drop-down (in id order): a code above the limit in its image byte becomes the
// limit in the image and on the hub, sent with controlIndex and the drop-down's id; then
// the head shows the name of each code in the current car's list (its first name when the
// list lacks the code, two spaces when there is no list).
void showCodes(int controlIndex, Ccombobox* const* boxes, int count);

}  // namespace subpanel
