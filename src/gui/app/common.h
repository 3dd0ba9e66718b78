#pragma once
// The registry of the seven panels, filled once by the main window.
//
// Slots: 0 home, 1 settings, 2 clutch, 3 knob, 4 multi-directional switch, 5 buttons,
// 6 toggle switches.

#include <cstddef>
#include <variant>
#include <vector>

class Chome_panel;
class Csetting_panel;
class Cclutch_panel;
class C_3dir_panel;
class C_7dir_panel;
class Ckeil_panel;
class Ct80a_panel;

class CCommon {
  public:
    using PanelRef = std::variant<std::monostate, Chome_panel*, Csetting_panel*, Cclutch_panel*,
                                  C_3dir_panel*, C_7dir_panel*, Ckeil_panel*, Ct80a_panel*>;

    static constexpr std::size_t kPanelCount = 7;
    enum Slot : std::size_t { Home, Settings, Clutch, Knob, MultiSwitch, Buttons, Toggles };

    static std::vector<PanelRef> PanelPtrs;

    // The panel in slot, or nullptr when the slot holds none of that type.
    template <class Panel>
    static Panel* panel(std::size_t slot) {
        if (slot >= PanelPtrs.size()) return nullptr;
        Panel* const* p = std::get_if<Panel*>(&PanelPtrs[slot]);
        return p ? *p : nullptr;
    }
};
