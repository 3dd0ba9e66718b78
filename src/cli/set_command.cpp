// set KEY VALUE: every value is checked before anything goes to the hub, and each edit
// sends exactly the request the window sends for it.

#include <cctype>
#include <cstring>
#include <optional>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/config_json.h"
#include "cli/hub_session.h"
#include "core/catalogue/function_list.h"
#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/presets.h"

namespace cli {

namespace {

constexpr const char* kCmd = "set";

int sent(bool ok) {
    if (!ok) return fail(kExitHubError, "the hub went away before the request was sent");
    return kExitOk;
}

// The match is exact and case counts. The pointer goes into the kNamedInputs table, so nobody
// frees it; nullptr means no such control.
const control::NamedInput* findInput(const std::string& name) {
    for (const control::NamedInput& in : control::kNamedInputs)
        if (name == in.name) return &in;
    return nullptr;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// led has meaning only for Hsv. On and Off depend on how the LED stands at that moment, so
// setLed() settles them after reading the hub.
struct Colour {
    enum Kind { Hsv, Off, On } kind = Hsv;
    SLed led{};
};

// Picks the form by the number of words: one is off, on or #rrggbb, three are H, S and V. error
// must be empty on entry, because the three-number form takes any text in it as a failure.
std::optional<Colour> parseColour(const std::vector<std::string>& v, std::string& error) {
    Colour c;
    if (v.size() == 1 && (v[0] == "off" || v[0] == "on")) {
        c.kind = v[0] == "off" ? Colour::Off : Colour::On;
        return c;
    }
    if (v.size() == 1 && v[0].size() == 7 && v[0][0] == '#') {
        unsigned rgb[3];
        for (int k = 0; k < 3; ++k) {
            // k 0, 1 and 2 take the pairs at 1, 3 and 5, so #ff8000 gives ff, 80 and 00, that is
            // 255, 128 and 0.
            const std::string pair = v[0].substr(1 + 2 * k, 2);
            // std::stoul() alone would be too lenient: it reads 0g as 0 and +5 as 5, and throws on
            // gg. Checking both characters first rules all three out.
            if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
                !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
                error = "colour " + v[0] + " is not #rrggbb";
                return std::nullopt;
            }
            rgb[k] = static_cast<unsigned>(std::stoul(pair, nullptr, 16));
        }
        std::int32_t h = 0, s = 0, val = 0;
        RGBtoHSV(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                 static_cast<std::uint8_t>(rgb[2]), &h, &s, &val);
        c.led = SLed{static_cast<std::uint16_t>(h), static_cast<std::uint8_t>(s),
                     static_cast<std::uint8_t>(val)};
        return c;
    }
    if (v.size() == 3) {
        const auto h = parseNumber(v[0], 0, 360);
        const auto s = parseNumber(v[1], 0, 100);
        const auto val = parseNumber(v[2], 0, 100);
        if (!h)
            error = "hue " + v[0] + " is not a whole number 0..360";
        else if (!s)
            error = "saturation " + v[1] + " is not a whole number 0..100";
        else if (!val)
            error = "value " + v[2] + " is not a whole number 0..100";
        if (!error.empty()) return std::nullopt;
        // The hue may reach 360 and so needs 16 bits; saturation and value stop at 100 and fit in
        // 8.
        c.led = SLed{static_cast<std::uint16_t>(*h), static_cast<std::uint8_t>(*s),
                     static_cast<std::uint8_t>(*val)};
        return c;
    }
    error = "led N takes H S V, '#rrggbb', off or on";
    return std::nullopt;
}

// p[0] is the word led, p[1] the LED and the rest its colour. All of it is checked before
// openHub(), so a bad colour never reaches the hub.
int setLed(const std::vector<std::string>& p) {
    if (p.size() < 3) return usageError(kCmd, "set led N H S V | '#rrggbb' | off | on");
    const auto n = parseNumber(p[1], 1, control::kLedCount);
    if (!n) return usageError(kCmd, "LED " + p[1] + " is not a number 1..8");
    std::string error;
    const std::optional<Colour> colour = parseColour({p.begin() + 2, p.end()}, error);
    if (!colour) return usageError(kCmd, error);
    // Users count LEDs from 1, the records and SetLED() from 0: LED 8 is index 7.
    const int led = static_cast<int>(*n) - 1;

    if (int rc = openHub(); rc != kExitOk) return rc;
    // rec is a reference into flash. SetLED() gets only the index, so the new colour has to be in
    // the record before the call.
    SLed& rec = *control::ledRecord(flash, led);
    if (colour->kind != Colour::Hsv) {
        // off and on need the value the hub has now, so the LEDs are read first. A colour given in
        // full replaces the whole record and needs no read.
        if (int rc = readLeds(); rc != kExitOk) return rc;
        // The window's light switch: a dark LED comes on at full value, a lit one goes dark.
        const bool lit = rec.V != 0;
        // Equal means the LED already is as asked: lit with on, or dark with off. Nothing is sent
        // then, and the command still succeeds.
        if (lit == (colour->kind == Colour::On)) {
            note("LED %d is already %s", led + 1, lit ? "on" : "off");
            return kExitOk;
        }
        rec.V = static_cast<std::uint8_t>(100 - std::min<int>(rec.V, 100));
    } else {
        rec = colour->led;
    }
    return sent(vorn.SetLED(static_cast<std::uint8_t>(led)));
}

// The steps go from what needs no hub, the control and the form of the code, to what does. --force
// lifts only the check that a code is in the car's function list; the range and the control's name
// still count.
int setFunction(const std::vector<std::string>& p, bool force) {
    if (p.size() != 3) return usageError(kCmd, "set function CONTROL CODE|NAME");
    const control::NamedInput* in = findInput(p[1]);
    if (in == nullptr) {
        std::string names;
        for (const control::NamedInput& n : control::kNamedInputs)
            if (std::strncmp(n.name, p[1].c_str(), p[1].size()) == 0)
                names += std::string(names.empty() ? "" : ", ") + n.name;
        return usageError(kCmd, "no control named " + p[1] +
                                    (names.empty() ? " (see 'vorn-hub show')"
                                                   : " (did you mean " + names + "?)"));
    }
    // Anything written as a number is a code, checked here, before the hub is looked for;
    // only a name needs the hub's car.
    const bool numeric =
        !p[2].empty() && p[2].find_first_not_of("+-0123456789") == std::string::npos;
    const std::optional<long> code = parseNumber(p[2], 0, CcarsInfo::kCodeCount - 1);
    // Signs count as numeric, so -5 and 150 are turned away as codes out of range and are not
    // looked up as function names.
    if (numeric && !code) return usageError(kCmd, "code " + p[2] + " is outside 0..99");
    if (p[2].find_first_not_of(" \t") == std::string::npos)
        return usageError(kCmd, "set function CONTROL CODE|NAME: the function is empty");

    if (int rc = openHub(); rc != kExitOk) return rc;
    // The car is read for codes as well, since without --force a code must be in that car's
    // function list.
    if (int rc = readCar(); rc != kExitOk) return rc;
    const std::string car = carName(flash.car);
    const CcarsInfo* info = carInfo(flash.car);
    int chosen = -1;
    if (code) {
        chosen = static_cast<int>(*code);
        if (!force &&
            (info == nullptr || !info->location_in_list[static_cast<std::size_t>(chosen)]))
            return usageError(kCmd, "code " + p[2] + " is not in the function list of " +
                                        (car.empty() ? "car " + std::to_string(flash.car) : car) +
                                        " (see 'vorn-hub functions'; --force sends it anyway)");
    } else {
        if (info == nullptr)
            return fail(kExitUsage, "the catalogue has no car %u, so functions go by code only",
                        flash.car);
        int matches = 0;
        for (std::size_t k = 0; k < info->function_item.size(); ++k) {
            // An exact match settles it at once, even after matches that differ in case. With Horn
            // and HORN in the list, HORN picks the second, while horn matches both and is refused
            // as ambiguous.
            if (info->function_item[k] == p[2]) {
                chosen = info->function[k];
                matches = 1;
                break;
            }
            if (lower(info->function_item[k]) == lower(p[2])) {
                chosen = info->function[k];
                ++matches;
            }
        }
        if (matches == 0)
            return usageError(
                kCmd, "no function \"" + p[2] + "\" for " + car + " (see 'vorn-hub functions')");
        if (matches > 1) return usageError(kCmd, "\"" + p[2] + "\" names several functions");
    }
    *control::functionByte(flash, in->controlIndex, in->input) = static_cast<std::uint8_t>(chosen);
    return sent(vorn.SetFunction(static_cast<std::uint8_t>(chosen),
                                 static_cast<std::uint8_t>(in->controlIndex),
                                 static_cast<std::uint8_t>(in->input)));
}

}  // namespace

// Each key checks its words first, then opens the hub, changes flash and sends one request. That
// order keeps a mistyped value from touching flash or the hub. --force reaches only setFunction().
int runSet(const Argv& argv) {
    const Args args(argv, {"--force"}, {});
    if (args.help()) return printCommandHelp(kCmd);
    if (!args.ok()) return usageError(kCmd, args.error());
    const std::vector<std::string>& p = args.positional();
    if (p.empty())
        return usageError(kCmd, "set what? car, brightness, effect, led, function or name");
    const std::string& key = p[0];

    if (key == "led") return setLed(p);
    if (key == "function") return setFunction(p, args.has("--force"));
    if (key == "car") {
        if (p.size() != 2) return usageError(kCmd, "set car ID");
        const int car = findCar(p[1]);
        if (car < 0)
            return usageError(kCmd, "the catalogue has no car " + p[1] + " (see 'vorn-hub cars')");
        if (int rc = openHub(); rc != kExitOk) return rc;
        flash.car = static_cast<std::uint8_t>(car);
        return sent(vorn.SetCar(flash.car));
    }
    if (key == "brightness") {
        if (p.size() != 3 || (p[1] != "day" && p[1] != "night"))
            return usageError(kCmd, "set brightness day|night N");
        const auto n = parseNumber(p[2], 10, 255);
        if (!n) return usageError(kCmd, "brightness " + p[2] + " is not a whole number 10..255");
        if (int rc = openHub(); rc != kExitOk) return rc;
        const bool day = p[1] == "day";
        (day ? flash.day_brightness : flash.night_brightness) = static_cast<std::uint8_t>(*n);
        return sent(vorn.SetBrightness(day ? 1 : 0));
    }
    if (key == "effect") {
        if (p.size() != 2) return usageError(kCmd, "set effect N");
        const auto n = parseNumber(p[1], kEffectShownBase, kEffectShownBase + 4);
        if (!n) return usageError(kCmd, "effect " + p[1] + " is not a number 1..5");
        if (int rc = openHub(); rc != kExitOk) return rc;
        // The user counts effects from kEffectShownBase, flash from 0, so the five shown effects
        // become 0 to 4.
        flash.animation = static_cast<std::uint8_t>(*n - kEffectShownBase);
        return sent(vorn.SetAnimation(flash.animation));
    }
    if (key == "name") {
        if (p.size() != 2) return usageError(kCmd, "set name TEXT (quote a name with spaces)");
        // Only the length in bytes is limited here. A name that cannot be a file name is accepted
        // by this command, but save without a NAME will then refuse it.
        if (p[1].size() > kNameSize)
            return usageError(kCmd, "the name is " + std::to_string(p[1].size()) +
                                        " bytes long; the hub holds " + std::to_string(kNameSize));
        if (int rc = openHub(); rc != kExitOk) return rc;
        setConfigName(flash, p[1]);
        return sent(vorn.SetName());
    }
    return usageError(kCmd,
                      "cannot set " + key + ": car, brightness, effect, led, function or name");
}

}  // namespace cli
