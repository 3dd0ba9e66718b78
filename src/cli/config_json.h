#pragma once
// The documents vorn-hub reads and writes: `show --json`, and the preset and backup files
// (every field of the image's editable tail by name, versioned).

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/device/control_map.h"
#include "core/device/flash.h"

namespace cli {

using Json = nlohmann::ordered_json;

constexpr int kShowSchema = 1;
constexpr int kPresetVersion = 1;
constexpr const char* kPresetFormat = "vorn-hub-preset";
constexpr const char* kBackupFormat = "vorn-hub-backup";

// The effect as shown and taken: "Effect 1" is the stored 0.
constexpr int kEffectShownBase = 1;

// Text of a 50-byte name field: the bytes up to the first zero.
std::string nameField(const char* field);
// JSON text: bytes that are not UTF-8 become U+FFFD.
std::string dumpJson(const Json& document, int indent = 2);

// What show prints, as text or as JSON (schema kShowSchema).
struct ShowModel {
    struct Led {
        const char* control;
        bool on;
        int h, s, v;
        std::string rgb;  // "#rrggbb", as the LED shows
    };
    struct Control {
        const control::NamedInput* input;
        int code;
        std::string function;  // empty when the car's list has no such code
    };
    std::string release;
    int car = 0;
    std::string carName, configName, userName, distributorName;
    int day = 0, night = 0, effect = 0;
    std::vector<Led> leds;
    std::vector<Control> controls;
};
ShowModel showModel(const SVorn_Flash& image, int release);
std::string showJson(const ShowModel& model);
std::string showText(const ShowModel& model);

// A preset or backup document for image (its car and tail; a backup also the read-only
// names, which restore ignores).
Json presetDocument(const char* format, const std::string& name, const SVorn_Flash& image);

struct PresetFile {
    std::string name;  // the preset's name in the file
    int car = -1;
    std::string carName;
    SVorn_Flash image{};  // car and bytes kPresetOffset.. filled
};

// The largest preset or backup document read, from a file or from standard input.
constexpr std::size_t kMaxDocument = 1 << 20;

// The text of a preset or backup document: file, or standard input for "-", read to
// kMaxDocument either way. A file must be a regular one (a FIFO or a device is refused, never
// waited on). False with error set ("cannot read FILE: why", "FILE is too large ...").
bool readDocumentText(const std::string& file, std::string& text, std::string& error);

// Reads a preset or backup document (format names which) and checks it field by field.
// Values outside the window's ranges are refused unless force; a name that does not fit,
// a missing field, an unknown one or a value that fits no byte always is, and so is a
// document nested deeper than kMaxJsonDepth. False with error set, beginning with file
// ("FILE:LINE:COLUMN: what" for a syntax error).
bool parsePreset(const std::string& text, const std::string& file, const char* format, bool force,
                 PresetFile& out, std::string& error);

}  // namespace cli
