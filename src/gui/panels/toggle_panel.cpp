#include "gui/panels/toggle_panel.h"

#include "core/device/control_map.h"
#include "gui/pages/translate.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

constexpr subpanel::Picture kPicture{6, "t80a.png", {15, 116}, {72, 73}};
constexpr subpanel::ComboPlace kUp{0, {90, 105}, {255, 32}, "Up function"};
constexpr subpanel::ComboPlace kDown{1, {90, 165}, {255, 32}, "Down function"};

}  // namespace

bool Ct80a_panel::ready = false;
std::array<MyLabel*, Ct80a_panel::kLabelCount> Ct80a_panel::l{};
std::unique_ptr<Ccombobox> Ct80a_panel::combobox_up;
std::unique_ptr<Ccombobox> Ct80a_panel::combobox_down;
Cled_panel Ct80a_panel::led_panel;

void Ct80a_panel::Set() {
    ready = false;
    subpanel::buildFrame(l.data(), parent, kFrame, subpanel::frameTexts(texts::kToggles, kFrame));
    subpanel::addPicture(l.data(), kPicture);
    combobox_up = std::make_unique<Ccombobox>();
    combobox_down = std::make_unique<Ccombobox>();
    subpanel::placeCombo(*combobox_up, l[0], kUp);
    subpanel::placeCombo(*combobox_down, l[0], kDown);
    led_panel.parent = l[0];
    led_panel.location = kLedPlace;
    led_panel.Set();
}

void Ct80a_panel::Update(const std::vector<std::string>& str) {
    if (!combobox_up) return;
    const QStringList list = subpanel::toList(str);
    const bool build = !ready;
    ready = true;
    combobox_up->id = kUp.id;
    combobox_down->id = kDown.id;
    subpanel::fill(*combobox_up, list, build);
    subpanel::fill(*combobox_down, list, build);
}

void Ct80a_panel::UpdateSettings(std::int32_t t) {
    if (!combobox_up || t < 0 || t >= control::kToggleCount) return;
    Ccombobox* const boxes[] = {combobox_up.get(), combobox_down.get()};
    subpanel::showCodes(control::kToggleFirst + t, boxes, 2);
    led_panel.Update();
}
