#pragma once
// Which image byte mirrors each control input: the one table that the command set,
// the sub-panels and the presets all read.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/device/flash.h"

namespace control {

constexpr int kButtonFirst = 14;  // 14..19: push buttons 0..5
constexpr int kButtonCount = 6;
constexpr int kToggleFirst = 20;  // 20..21: toggle switches 0..1
constexpr int kToggleCount = 2;
constexpr int kClutch = 22;
constexpr int kClutchSecond = 23;  // second clutch marker on the settings page
constexpr int kKnob = 24;
constexpr int kKnobSecond = 25;  // second knob marker on the settings page
constexpr int kMultiFirst = 26;  // 26..27: multi-directional switches 0..1
constexpr int kMultiCount = 2;

constexpr int kLedCount = 8;  // 0..5 buttons, 6..7 toggle switches

// Knob input number -> element of knob[].
constexpr std::array<std::uint8_t, 6> kKnobSlot = {1, 0, 3, 4, 2, 5};
// Multi-directional switch input number -> element of multi_switch[k][].
constexpr std::array<std::uint8_t, 7> kMultiSlot = {0, 1, 2, 3, 5, 4, 6};

// The kinds of control by control index, written once: the command set, the settings page,
// the sub-panels and the LED editor all sort controls by these.
enum class Kind { None, Button, Toggle, Clutch, Knob, MultiSwitch };

constexpr Kind kindOf(int controlIndex) {
    if (controlIndex >= kButtonFirst && controlIndex < kButtonFirst + kButtonCount)
        return Kind::Button;
    if (controlIndex >= kToggleFirst && controlIndex < kToggleFirst + kToggleCount)
        return Kind::Toggle;
    if (controlIndex == kClutch || controlIndex == kClutchSecond) return Kind::Clutch;
    if (controlIndex == kKnob || controlIndex == kKnobSecond) return Kind::Knob;
    if (controlIndex >= kMultiFirst && controlIndex < kMultiFirst + kMultiCount)
        return Kind::MultiSwitch;
    return Kind::None;
}

// Which one of its kind: button 0..5, toggle switch 0..1, multi-directional switch 0..1;
// 0 for the clutch, the knob and an unknown index.
constexpr int memberOf(int controlIndex) {
    switch (kindOf(controlIndex)) {
        case Kind::Button:
            return controlIndex - kButtonFirst;
        case Kind::Toggle:
            return controlIndex - kToggleFirst;
        case Kind::MultiSwitch:
            return controlIndex - kMultiFirst;
        default:
            return 0;
    }
}

// The LED of a control: 0..5 the buttons, 6..7 the toggle switches; -1 for the others.
constexpr int ledOf(int controlIndex) {
    switch (kindOf(controlIndex)) {
        case Kind::Button:
            return memberOf(controlIndex);
        case Kind::Toggle:
            return kButtonCount + memberOf(controlIndex);
        default:
            return -1;
    }
}

constexpr bool hasLed(int controlIndex) { return ledOf(controlIndex) >= 0; }

// Number of inputs a control index has (0 for an unknown index).
constexpr int inputCount(int controlIndex) {
    switch (kindOf(controlIndex)) {
        case Kind::Button:
            return 1;
        case Kind::Toggle:
        case Kind::Clutch:
            return 2;
        case Kind::Knob:
            return 6;
        case Kind::MultiSwitch:
            return 7;
        case Kind::None:
            break;
    }
    return 0;
}

// Offset in SVorn_Flash of the function byte of (control index, input number), or -1.
constexpr int imageOffset(int controlIndex, int input) {
    if (input < 0 || input >= inputCount(controlIndex)) return -1;
    const int k = memberOf(controlIndex);
    switch (kindOf(controlIndex)) {
        case Kind::Button:
            return int(offsetof(SVorn_Flash, button) + sizeof(SButton) * k +
                       offsetof(SButton, function));
        case Kind::Toggle:
            return int(
                offsetof(SVorn_Flash, toggle) + sizeof(SToggle) * k +
                (input == 0 ? offsetof(SToggle, function_up) : offsetof(SToggle, function_down)));
        case Kind::Clutch:
            return int(offsetof(SVorn_Flash, clutch) + input);
        case Kind::Knob:
            return int(offsetof(SVorn_Flash, knob) + kKnobSlot[input]);
        case Kind::MultiSwitch:
            return int(offsetof(SVorn_Flash, multi_switch) + 7 * k + kMultiSlot[input]);
        case Kind::None:
            break;
    }
    return -1;
}

// The function byte of (control index, input number) in an image, or nullptr.
inline std::uint8_t* functionByte(SVorn_Flash& f, int controlIndex, int input) {
    const int off = imageOffset(controlIndex, input);
    return off < 0 ? nullptr : flashBytes(f) + off;
}
inline const std::uint8_t* functionByte(const SVorn_Flash& f, int controlIndex, int input) {
    const int off = imageOffset(controlIndex, input);
    return off < 0 ? nullptr : flashBytes(f) + off;
}

// Image offset of LED n's SLed, or -1.
constexpr int ledOffset(int led) {
    if (led >= 0 && led < kButtonCount)
        return int(offsetof(SVorn_Flash, button) + sizeof(SButton) * led + offsetof(SButton, led));
    if (led >= kButtonCount && led < kLedCount)
        return int(offsetof(SVorn_Flash, toggle) + sizeof(SToggle) * (led - kButtonCount) +
                   offsetof(SToggle, led));
    return -1;
}

inline SLed* ledRecord(SVorn_Flash& f, int led) {
    const int off = ledOffset(led);
    return off < 0 ? nullptr : reinterpret_cast<SLed*>(flashBytes(f) + off);
}
inline const SLed* ledRecord(const SVorn_Flash& f, int led) {
    const int off = ledOffset(led);
    return off < 0 ? nullptr : reinterpret_cast<const SLed*>(flashBytes(f) + off);
}

static_assert(kindOf(kButtonFirst - 1) == Kind::None &&
              kindOf(kMultiFirst + kMultiCount) == Kind::None);
static_assert(kindOf(kClutchSecond) == Kind::Clutch && kindOf(kKnobSecond) == Kind::Knob);
static_assert(ledOf(kButtonFirst + 5) == 5 && ledOf(kToggleFirst) == 6 && ledOf(kClutch) == -1);
static_assert(memberOf(kMultiFirst + 1) == 1 && memberOf(kToggleFirst + 1) == 1);
static_assert(ledOffset(ledOf(kToggleFirst + 1)) ==
              int(offsetof(SVorn_Flash, toggle) + sizeof(SToggle) + offsetof(SToggle, led)));

// Every control input by the name the command-line tool shows and takes, in hub order.
struct NamedInput {
    const char* name;
    const char* kind;  // button, toggle, clutch, knob, multi
    int controlIndex;
    int input;
};

constexpr NamedInput kNamedInputs[] = {
    {"button1", "button", 14, 0},     {"button2", "button", 15, 0},
    {"button3", "button", 16, 0},     {"button4", "button", 17, 0},
    {"button5", "button", 18, 0},     {"button6", "button", 19, 0},
    {"toggle1-up", "toggle", 20, 0},  {"toggle1-down", "toggle", 20, 1},
    {"toggle2-up", "toggle", 21, 0},  {"toggle2-down", "toggle", 21, 1},
    {"clutch-left", "clutch", 22, 0}, {"clutch-right", "clutch", 22, 1},
    {"knob1", "knob", 24, 0},         {"knob2", "knob", 24, 1},
    {"knob3", "knob", 24, 2},         {"knob4", "knob", 24, 3},
    {"knob5", "knob", 24, 4},         {"knob6", "knob", 24, 5},
    {"multi1-1", "multi", 26, 0},     {"multi1-2", "multi", 26, 1},
    {"multi1-3", "multi", 26, 2},     {"multi1-4", "multi", 26, 3},
    {"multi1-5", "multi", 26, 4},     {"multi1-6", "multi", 26, 5},
    {"multi1-7", "multi", 26, 6},     {"multi2-1", "multi", 27, 0},
    {"multi2-2", "multi", 27, 1},     {"multi2-3", "multi", 27, 2},
    {"multi2-4", "multi", 27, 3},     {"multi2-5", "multi", 27, 4},
    {"multi2-6", "multi", 27, 5},     {"multi2-7", "multi", 27, 6},
};
constexpr std::size_t kNamedInputCount = sizeof(kNamedInputs) / sizeof(kNamedInputs[0]);

// Every input of every control once, each naming a real image byte.
constexpr bool namedInputsCoverTheImage() {
    int total = 0;
    for (const NamedInput& n : kNamedInputs) {
        if (imageOffset(n.controlIndex, n.input) < 0) return false;
        for (const NamedInput& m : kNamedInputs)
            if (&m != &n &&
                imageOffset(m.controlIndex, m.input) == imageOffset(n.controlIndex, n.input))
                return false;
        ++total;
    }
    return total == kButtonCount + 2 * kToggleCount + 2 + 6 + 7 * kMultiCount;
}
static_assert(namedInputsCoverTheImage(), "one name per control input");

// LED n (0..7) by the name of the control it lights: button1..button6, toggle1, toggle2.
constexpr const char* kLedNames[kLedCount] = {"button1", "button2", "button3", "button4",
                                              "button5", "button6", "toggle1", "toggle2"};

}  // namespace control
