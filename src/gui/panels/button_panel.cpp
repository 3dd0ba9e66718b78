#include "gui/panels/button_panel.h"

#include "core/device/control_map.h"
#include "gui/pages/translate.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

constexpr subpanel::ComboPlace kCombo{0, {15, 110}, {330, 32}, "Button function"};

}  // namespace

bool Ckeil_panel::ready = false;
std::array<MyLabel*, Ckeil_panel::kLabelCount> Ckeil_panel::l{};
std::unique_ptr<Ccombobox> Ckeil_panel::combobox;
Cled_panel Ckeil_panel::led_panel;

void Ckeil_panel::Set() {
    ready = false;
    subpanel::buildFrame(l.data(), parent, kFrame, subpanel::frameTexts(texts::kButtons, kFrame));
    combobox = std::make_unique<Ccombobox>();
    subpanel::placeCombo(*combobox, l[0], kCombo);
    led_panel.parent = l[0];
    led_panel.location = kLedPlace;
    led_panel.Set();
}

void Ckeil_panel::Update(const std::vector<std::string>& str) {
    if (!combobox) return;
    const bool build = !ready;
    ready = true;
    subpanel::fill(*combobox, subpanel::toList(str), build);
}

void Ckeil_panel::UpdateSettings(std::int32_t b) {
    if (!combobox || b < 0 || b >= control::kButtonCount) return;
    Ccombobox* const boxes[] = {combobox.get()};
    subpanel::showCodes(control::kButtonFirst + b, boxes, 1);
    led_panel.Update();
}
