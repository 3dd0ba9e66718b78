#include "gui/panels/multi_switch_panel.h"

#include "core/device/control_map.h"
#include "gui/pages/translate.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

constexpr subpanel::Picture kPictures[] = {
    {2, "7dir1.png", {144, 155}, {74, 74}},
    {3, "7dir2.png", {26, 359}, {308, 118}},
};

// In id order: above, below, left, right of the switch (its four directions); lower row left,
// right (turning the wheel below it); bottom (pressing it).
constexpr subpanel::ComboPlace kCombos[C_7dir_panel::kInputs] = {
    {0, {55, 105}, {255, 32}, "Up function"},
    {1, {55, 250}, {255, 32}, "Down function"},
    {2, {15, 175}, {120, 32}, "Left function"},
    {3, {225, 175}, {120, 32}, "Right function"},
    {4, {15, 325}, {160, 32}, "Turn left function"},
    {5, {190, 325}, {160, 32}, "Turn right function"},
    {6, {15, 475}, {330, 32}, "Press function"},
};
static_assert(std::size(kCombos) == control::kMultiSlot.size());

// Where the list of the bottom drop-down is built: the window, which is tall enough for it.
QWidget* windowOf(QWidget* surface) {
    return surface->parentWidget() ? surface->parentWidget() : surface;
}

}  // namespace

QWidget* C_7dir_panel::parent = nullptr;
bool C_7dir_panel::ready = false;
std::array<MyLabel*, C_7dir_panel::kLabelCount> C_7dir_panel::l{};
std::array<std::unique_ptr<Ccombobox>, C_7dir_panel::kInputs> C_7dir_panel::_7dir;

void C_7dir_panel::Set() {
    ready = false;
    subpanel::buildFrame(l.data(), parent, kFrame,
                         subpanel::frameTexts(texts::kMultiSwitch, kFrame));
    for (const subpanel::Picture& p : kPictures) subpanel::addPicture(l.data(), p);
    for (const subpanel::ComboPlace& place : kCombos) {
        auto& box = _7dir[static_cast<std::size_t>(place.id)];
        box = std::make_unique<Ccombobox>();
        if (place.id == kWindowCombo) {
            QWidget* window = windowOf(parent);
            subpanel::placeCombo(
                *box, window, {place.id, l[0]->mapTo(window, place.place), place.size, place.name});
        } else {
            subpanel::placeCombo(*box, l[0], place);
        }
    }
}

void C_7dir_panel::Update(const std::vector<std::string>& str) {
    if (!_7dir[0]) return;
    const QStringList list = subpanel::toList(str);
    const bool build = !ready;
    ready = true;
    for (auto& box : _7dir) subpanel::fill(*box, list, build);

    // The head goes into the panel, so it stacks with it; its list stays on the window.
    MyLabel* head = _7dir[kWindowCombo]->item1.l[0];
    head->setParent(l[0]);
    head->move(kCombos[kWindowCombo].place);
    head->setBackColor(QColor(subpanel::kPanelGrey, subpanel::kPanelGrey, subpanel::kPanelGrey));
    head->show();
}

void C_7dir_panel::UpdateSettings(std::int32_t s) {
    if (!_7dir[0] || s < 0 || s >= control::kMultiCount) return;
    Ccombobox* boxes[kInputs];
    for (int i = 0; i < kInputs; ++i) boxes[i] = _7dir[static_cast<std::size_t>(i)].get();
    subpanel::showCodes(control::kMultiFirst + s, boxes, kInputs);
}
