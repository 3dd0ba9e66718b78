#pragma once
// The configuration image: the in-memory mirror of everything the hub stores.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SLed {
    std::uint16_t H;  // hue, degrees
    std::uint8_t S;   // saturation 0..100
    std::uint8_t V;   // value 0..100; 0 is dark
};

struct SButton {
    std::uint8_t function;
    SLed led;
};

struct SToggle {
    std::uint8_t function_up;
    std::uint8_t function_down;
    SLed led;
};

struct SVorn_Flash {
    std::uint8_t reserved_a;
    std::uint8_t magic[4];
    std::uint8_t spare[4];
    std::uint8_t reserved_b[4];
    std::uint8_t reserved_c[4];
    char user_name[50];
    char distributor_name[50];
    std::uint8_t car;
    std::uint8_t day_brightness;
    std::uint8_t night_brightness;
    SButton button[6];
    SToggle toggle[2];
    std::uint8_t clutch[2];
    std::uint8_t knob[6];
    std::uint8_t multi_switch[2][7];
    std::uint8_t animation;
    char config_name[50];
};
#pragma pack(pop)

static_assert(sizeof(SLed) == 4 && sizeof(SButton) == 5 && sizeof(SToggle) == 6);
static_assert(sizeof(SVorn_Flash) == 235, "SVorn_Flash is 235 bytes");
static_assert(offsetof(SVorn_Flash, car) == 117 && offsetof(SVorn_Flash, day_brightness) == 118);
static_assert(offsetof(SVorn_Flash, button) == 120 && offsetof(SVorn_Flash, toggle) == 150);
static_assert(offsetof(SVorn_Flash, clutch) == 162 && offsetof(SVorn_Flash, knob) == 164);
static_assert(offsetof(SVorn_Flash, multi_switch) == 170 &&
              offsetof(SVorn_Flash, animation) == 184);
static_assert(offsetof(SVorn_Flash, config_name) == 185);

// Bytes 118..234 are what a preset file holds.
constexpr std::size_t kPresetOffset = 118;
constexpr std::size_t kPresetSize = sizeof(SVorn_Flash) - kPresetOffset;  // 117
constexpr std::size_t kNameSize = 50;

// The image before any hub has been read.
SVorn_Flash initialFlash();

// The one image of the program.
extern SVorn_Flash flash;

// Back to the initial content (start-up, and each test).
void resetFlash();

inline std::uint8_t* flashBytes(SVorn_Flash& f) { return reinterpret_cast<std::uint8_t*>(&f); }
inline const std::uint8_t* flashBytes(const SVorn_Flash& f) {
    return reinterpret_cast<const std::uint8_t*>(&f);
}
