#include "gui/panels/clutch_panel.h"

#include "core/device/control_map.h"
#include "gui/pages/translate.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

constexpr subpanel::Picture kPicture{2, "clutch.png", {25, 170}, {314, 207}};
constexpr subpanel::ComboPlace kLeft{0, {15, 135}, {155, 32}, "Left paddle function"};
constexpr subpanel::ComboPlace kRight{1, {190, 135}, {155, 32}, "Right paddle function"};

}  // namespace

bool Cclutch_panel::ready = false;
std::array<MyLabel*, Cclutch_panel::kLabelCount> Cclutch_panel::l{};
std::unique_ptr<Ccombobox> Cclutch_panel::clutch_left;
std::unique_ptr<Ccombobox> Cclutch_panel::clutch_right;

void Cclutch_panel::Set() {
    ready = false;
    subpanel::buildFrame(l.data(), parent, kFrame, subpanel::frameTexts(texts::kClutch, kFrame));
    subpanel::addPicture(l.data(), kPicture);
    clutch_left = std::make_unique<Ccombobox>();
    clutch_right = std::make_unique<Ccombobox>();
    subpanel::placeCombo(*clutch_left, l[0], kLeft);
    subpanel::placeCombo(*clutch_right, l[0], kRight);
}

void Cclutch_panel::Update(const std::vector<std::string>& str) {
    if (!clutch_left) return;
    const QStringList list = subpanel::toList(str);
    const bool build = !ready;
    ready = true;
    subpanel::fill(*clutch_left, list, build);
    subpanel::fill(*clutch_right, list, build);
}

void Cclutch_panel::UpdateSettings() {
    if (!clutch_left) return;
    Ccombobox* const boxes[] = {clutch_left.get(), clutch_right.get()};
    subpanel::showCodes(control::kClutch, boxes, 2);
}
