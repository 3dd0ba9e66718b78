#include "gui/panels/knob_panel.h"

#include "core/device/control_map.h"
#include "gui/pages/translate.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

constexpr subpanel::Picture kPictures[] = {
    {2, "3dir1.png", {23, 143}, {314, 33}},
    {3, "3dir2.png", {124, 180}, {113, 53}},
    {4, "3dir3.png", {23, 236}, {314, 33}},
};

// In id order: top left, bottom left, top right, bottom right, middle left, middle right.
constexpr subpanel::ComboPlace kCombos[C_3dir_panel::kInputs] = {
    {0, {15, 110}, {160, 32}, "Top left function"},
    {1, {15, 270}, {160, 32}, "Bottom left function"},
    {2, {185, 110}, {160, 32}, "Top right function"},
    {3, {185, 270}, {160, 32}, "Bottom right function"},
    {4, {15, 190}, {105, 32}, "Middle left function"},
    {5, {240, 190}, {105, 32}, "Middle right function"},
};
static_assert(std::size(kCombos) == control::kKnobSlot.size());

}  // namespace

bool C_3dir_panel::ready = false;
std::array<MyLabel*, C_3dir_panel::kLabelCount> C_3dir_panel::l{};
std::array<std::unique_ptr<Ccombobox>, C_3dir_panel::kInputs> C_3dir_panel::_3dir;

void C_3dir_panel::Set() {
    ready = false;
    subpanel::buildFrame(l.data(), parent, kFrame, subpanel::frameTexts(texts::kKnob, kFrame));
    for (const subpanel::Picture& p : kPictures) subpanel::addPicture(l.data(), p);
    for (const subpanel::ComboPlace& place : kCombos) {
        auto& box = _3dir[static_cast<std::size_t>(place.id)];
        box = std::make_unique<Ccombobox>();
        subpanel::placeCombo(*box, l[0], place);
    }
}

void C_3dir_panel::Update(const std::vector<std::string>& str) {
    if (!_3dir[0]) return;
    const QStringList list = subpanel::toList(str);
    const bool build = !ready;
    ready = true;
    for (auto& box : _3dir) subpanel::fill(*box, list, build);
}

void C_3dir_panel::UpdateSettings() {
    if (!_3dir[0]) return;
    Ccombobox* boxes[kInputs];
    for (int i = 0; i < kInputs; ++i) boxes[i] = _3dir[static_cast<std::size_t>(i)].get();
    subpanel::showCodes(control::kKnob, boxes, kInputs);
}
