#pragma once
// The window's preset operations (Save, New, Load) on the image and the hub, so the window
// and the command-line tool do exactly the same.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/device/flash.h"

class CVorn;

// The car's preset folder under the user's folder, or an empty path when the car has no
// catalogue entry or its name cannot be a folder of its own (an empty path lists and
// writes nothing). The stores below create the user's folder when it is missing.
std::filesystem::path presetFolder(int car);

// Save: stores the image under the shown name, without its line breaks. Nothing is sent.
bool savePreset(const std::filesystem::path& folder, std::string_view shownName,
                const SVorn_Flash& image);

// New: the text becomes the configuration name and goes to the hub (SetName), then the
// image is stored under the text without its line breaks. True when the preset was written;
// else errno says why (EINVAL: a name that cannot be a file of the folder).
bool newPreset(CVorn& link, const std::filesystem::path& folder, std::string_view text,
               SVorn_Flash& image);

// What a Load did; error is the errno of the step that failed.
struct PresetLoad {
    bool read = false;    // the preset was read into the image (else nothing else happened)
    bool sent = false;    // SetAll's result
    bool stored = false;  // written back under its name
    int error = 0;
};

// Load: reads the preset into the image, names the image after it, sends it all (SetAll)
// and stores it back under its name. Nothing is sent when it cannot be read. The window
// shows the image (which clamps what it cannot show) in beforeStore, told SetAll's result.
PresetLoad loadPreset(CVorn& link, const std::filesystem::path& folder, std::string_view name,
                      SVorn_Flash& image, const std::function<void(bool sent)>& beforeStore = {});
