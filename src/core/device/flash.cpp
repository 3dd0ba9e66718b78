/*
 * Builds the starting image, used both at program start and by each reset.
 */
#include "core/device/flash.h"

#include <cstring>

SVorn_Flash initialFlash() {
    SVorn_Flash f;
    // Every field not set below stays zero.
    std::memset(&f, 0, sizeof f);
    const std::uint8_t magic[4] = {0x34, 0x12, 0xCD, 0xAB};
    std::memcpy(f.magic, magic, sizeof magic);
    f.day_brightness = 255;
    f.night_brightness = 255;
    return f;
}

SVorn_Flash flash = initialFlash();

void resetFlash() { flash = initialFlash(); }
