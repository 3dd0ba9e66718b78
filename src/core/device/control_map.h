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

// Number of inputs a control index has (0 for an unknown index).
constexpr int inputCount(int controlIndex) {
    if (controlIndex >= kButtonFirst && controlIndex < kButtonFirst + kButtonCount) return 1;
    if (controlIndex >= kToggleFirst && controlIndex < kToggleFirst + kToggleCount) return 2;
    if (controlIndex == kClutch || controlIndex == kClutchSecond) return 2;
    if (controlIndex == kKnob || controlIndex == kKnobSecond) return 6;
    if (controlIndex >= kMultiFirst && controlIndex < kMultiFirst + kMultiCount) return 7;
    return 0;
}

// Offset in SVorn_Flash of the function byte of (control index, input number), or -1.
constexpr int imageOffset(int controlIndex, int input) {
    if (input < 0 || input >= inputCount(controlIndex)) return -1;
    if (controlIndex >= kButtonFirst && controlIndex < kButtonFirst + kButtonCount)
        return int(offsetof(SVorn_Flash, button) + sizeof(SButton) * (controlIndex - kButtonFirst) +
                   offsetof(SButton, function));
    if (controlIndex >= kToggleFirst && controlIndex < kToggleFirst + kToggleCount)
        return int(
            offsetof(SVorn_Flash, toggle) + sizeof(SToggle) * (controlIndex - kToggleFirst) +
            (input == 0 ? offsetof(SToggle, function_up) : offsetof(SToggle, function_down)));
    if (controlIndex == kClutch || controlIndex == kClutchSecond)
        return int(offsetof(SVorn_Flash, clutch) + input);
    if (controlIndex == kKnob || controlIndex == kKnobSecond)
        return int(offsetof(SVorn_Flash, knob) + kKnobSlot[input]);
    return int(offsetof(SVorn_Flash, multi_switch) + 7 * (controlIndex - kMultiFirst) +
               kMultiSlot[input]);
}

// The function byte of (control index, input number) in an image, or nullptr.
inline std::uint8_t* functionByte(SVorn_Flash& f, int controlIndex, int input) {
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

}  // namespace control
