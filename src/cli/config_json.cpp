/*
 * Converts a hub flash image into the show output and into preset or backup documents, and turns
 * such documents back into an image. On the way out, showModel gathers the values once and
 * showJson or showText lays them out, while presetDocument builds its Json straight from the
 * image. On the way in, readDocumentText fetches bounded text and parsePreset takes it through a
 * depth check, the JSON parser and parseFields, in that order. parseFields pulls values through
 * one Reader that keeps the first error and then yields zeros or empty texts, so the values count
 * only once that error is found empty. The key names and list order of presetDocument and
 * parseFields must change together, because unknown keys and misplaced entries are refused.
 */
#include "cli/config_json.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/hub_session.h"
#include "core/base/zfile.h"
#include "core/catalogue/function_list.h"
#include "core/catalogue/json_limits.h"
#include "core/colour/colour_math.h"
#include "core/device/control_map.h"
#include "core/presets/presets.h"

namespace cli {

namespace {

// Two lowercase digits a byte, high half first: the byte 0x4f becomes "4f". parseHex reads the
// same layout back.
std::string hexText(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t k = 0; k < n; ++k) {
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
    }
    return out;
}

// The buffer is exact: the hash sign, six digits and the closing zero make eight characters.
std::string rgbText(const SLed& led) {
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, led.H, led.S, led.V);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
}

// The code is not an index into the names: location_in_list first maps it to a position, and
// function_item is read at that position. The result is empty for a car without data, a code
// outside the table and a code the car's list leaves out.
std::string functionName(int car, int code) {
    const CcarsInfo* info = carInfo(car);
    if (info == nullptr || code < 0 || code >= CcarsInfo::kCodeCount) return {};
    const auto pos = info->location_in_list[static_cast<std::size_t>(code)];
    return pos ? info->function_item[static_cast<std::size_t>(*pos)] : std::string();
}

// The mask keeps the number to four digits, so the text fits its buffer whatever the int holds:
// 0x10203 gives "0x0203".
std::string releaseText(int release) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(release) & 0xFFFF);
    return text;
}

Json carJson(int car) { return Json{{"id", car}, {"name", carName(car)}}; }

// The 50 name bytes reproduce from the text alone: text, then zeros only, all UTF-8.
bool nameFromTextAlone(const char* field) {
    const std::string text = nameField(field);
    // Bytes after the first zero would be lost in the text. A field holding A, B, 0, C reads as
    // "AB", and the C found here makes presetDocument add the hexadecimal form. A name that fills
    // the field has no rest to check.
    for (std::size_t k = text.size(); k < kNameSize; ++k)
        if (field[k] != 0) return false;
    // dumpJson replaces bytes that are not UTF-8, so a name holding such bytes could not be read
    // back from its text.
    return utf8Prefix(text, text.size()) == text.size();
}

}  // namespace

std::string nameField(const char* field) {
    // The bound matters as much as the zero: a name that fills the field has no terminator, so the
    // field cannot be handled as a C string.
    std::size_t n = 0;
    while (n < kNameSize && field[n] != 0) ++n;
    return std::string(field, n);
}

std::string dumpJson(const Json& document, int indent) {
    // The library's default handler throws on text that is not UTF-8; with replace, a damaged name
    // in the hub still gives a document. A negative indent puts the whole document on one line.
    return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

ShowModel showModel(const SVorn_Flash& image, int release) {
    // ledRecord and functionByte give writable access, which parseFields uses to fill an image, so
    // the const argument is copied first.
    SVorn_Flash f = image;
    ShowModel m;
    m.release = releaseText(release);
    m.car = f.car;
    m.carName = carName(f.car);
    // For display only: presetDocument takes the field without this step, so a preset keeps the
    // name as stored.
    m.configName = withoutLineBreaks(nameField(f.config_name));
    m.userName = nameField(f.user_name);
    m.distributorName = nameField(f.distributor_name);
    m.day = f.day_brightness;
    m.night = f.night_brightness;
    m.effect = f.animation + kEffectShownBase;
    for (int n = 0; n < control::kLedCount; ++n) {
        const SLed led = *control::ledRecord(f, n);
        // On or off is derived from V alone; an LED with V at 0 counts as off whatever its hue and
        // saturation.
        m.leds.push_back({control::kLedNames[n], led.V != 0, led.H, led.S, led.V, rgbText(led)});
    }
    for (const control::NamedInput& in : control::kNamedInputs) {
        const int code = *control::functionByte(f, in.controlIndex, in.input);
        // The model keeps the address of the table entry, so the loop has to run by reference; a
        // copy in the loop variable would be gone before showJson or showText reads it.
        m.controls.push_back({&in, code, functionName(f.car, code)});
    }
    return m;
}

namespace {

// A JSON string, as dumpJson writes one: bytes that are not UTF-8 become U+FFFD.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A zero length marks a byte that begins no valid sequence. Only that byte is replaced and
        // skipped, so the text after it survives: 41 FF 42 comes out as A, U+FFFD, B.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // The sequence is copied whole and the index then moves by its full length, so a
            // multi-byte character is not split.
            out.append(text, i, n);
        }
        i += n;
    }
    return out + "\"";
}

}  // namespace

// Written directly rather than through a Json value: show is the command scripts call most,
// and building the value took longer than the hub's whole read over the simulator.
std::string showJson(const ShowModel& m) {
    std::string out;
    // A starting size that spares regrowth, not a limit; longer output still fits.
    out.reserve(6000);
    auto num = [&out](long n) { out += std::to_string(n); };
    out += "{\n  \"schema\": ";
    num(kShowSchema);
    out += ",\n  \"release\": " + quoted(m.release);
    out += ",\n  \"car\": {\"id\": ";
    num(m.car);
    out += ", \"name\": " + quoted(m.carName) + "}";
    out += ",\n  \"config_name\": " + quoted(m.configName);
    out += ",\n  \"user_name\": " + quoted(m.userName);
    out += ",\n  \"distributor_name\": " + quoted(m.distributorName);
    out += ",\n  \"brightness\": {\"day\": ";
    num(m.day);
    out += ", \"night\": ";
    num(m.night);
    out += "},\n  \"effect\": ";
    num(m.effect);
    out += ",\n  \"leds\": [";
    for (std::size_t k = 0; k < m.leds.size(); ++k) {
        const ShowModel::Led& l = m.leds[k];
        // The comma goes before an entry and is left out for the first, because JSON allows none
        // after the last.
        out += k == 0 ? "\n    " : ",\n    ";
        out += "{\"control\": " + quoted(l.control) + ", \"on\": " + (l.on ? "true" : "false");
        out += ", \"h\": ";
        num(l.h);
        out += ", \"s\": ";
        num(l.s);
        out += ", \"v\": ";
        num(l.v);
        out += ", \"rgb\": " + quoted(l.rgb) + "}";
    }
    out += "\n  ],\n  \"controls\": [";
    for (std::size_t k = 0; k < m.controls.size(); ++k) {
        const ShowModel::Control& c = m.controls[k];
        out += k == 0 ? "\n    " : ",\n    ";
        out += "{\"name\": " + quoted(c.input->name) + ", \"kind\": " + quoted(c.input->kind);
        out += ", \"index\": ";
        num(c.input->controlIndex);
        out += ", \"input\": ";
        num(c.input->input);
        out += ", \"code\": ";
        num(c.code);
        out += ", \"function\": " + quoted(c.function) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string showText(const ShowModel& m) {
    std::ostringstream out;
    auto row = [&out](const char* label, const std::string& value) {
        char head[24];
        // The label is padded to 18 columns to line the values up. Anything past 23 characters
        // would be cut by the buffer, so a longer label needs a larger one.
        std::snprintf(head, sizeof head, "%-18s", label);
        out << head << value << '\n';
    };
    row("car", std::to_string(m.car) + (m.carName.empty() ? "" : " " + m.carName));
    row("configuration", m.configName);
    row("user", m.userName);
    row("distributor", m.distributorName);
    row("brightness", "day " + std::to_string(m.day) + ", night " + std::to_string(m.night));
    row("effect", "Effect " + std::to_string(m.effect));
    row("firmware", m.release);
    out << "\nLED  control   on    H    S    V  RGB\n";
    // The rows count from 1, while the paths in parsePreset's errors count from 0: leds[0] there
    // is row 1 here.
    int n = 1;
    for (const ShowModel::Led& led : m.leds) {
        char line[96];
        std::snprintf(line, sizeof line, "%3d  %-8s  %-3s %4d %4d %4d  %s\n", n++, led.control,
                      led.on ? "on" : "off", led.h, led.s, led.v, led.rgb.c_str());
        out << line;
    }
    out << "\ncontrol        index  code  function\n";
    for (const ShowModel::Control& c : m.controls) {
        char line[64];
        std::snprintf(line, sizeof line, "%-14s %5d %5d  ", c.input->name, c.input->controlIndex,
                      c.code);
        // The function name is streamed outside the fixed buffer because its length comes from the
        // car's list and has no bound here.
        out << line << c.function << '\n';
    }
    return out.str();
}

Json presetDocument(const char* format, const std::string& name, const SVorn_Flash& image) {
    SVorn_Flash f = image;
    // Json is the ordered kind, so the keys appear in the file in the order they are added. A new
    // key must also enter the lists parseFields gives to onlyKeys, or the tool refuses its own
    // file.
    Json doc{{"format", format}, {"version", kPresetVersion}, {"name", name}};
    doc["car"] = carJson(f.car);
    doc["config_name"] = nameField(f.config_name);
    if (!nameFromTextAlone(f.config_name))
        doc["config_name_hex"] =
            hexText(reinterpret_cast<const std::uint8_t*>(f.config_name), kNameSize);
    doc["brightness"] = {{"day", f.day_brightness}, {"night", f.night_brightness}};
    doc["effect"] = f.animation + kEffectShownBase;
    Json leds = Json::array();
    for (int n = 0; n < control::kLedCount; ++n) {
        const SLed& led = *control::ledRecord(f, n);
        leds.push_back(
            {{"control", control::kLedNames[n]}, {"h", int{led.H}}, {"s", led.S}, {"v", led.V}});
    }
    doc["leds"] = leds;
    Json functions = Json::array();
    for (const control::NamedInput& in : control::kNamedInputs) {
        const int code = *control::functionByte(f, in.controlIndex, in.input);
        functions.push_back(
            {{"control", in.name}, {"code", code}, {"function", functionName(f.car, code)}});
    }
    doc["functions"] = functions;
    // Only a backup may carry these two keys: parseFields accepts them there without reading them
    // and refuses them in a preset.
    if (std::strcmp(format, kBackupFormat) == 0) {
        doc["user_name"] = nameField(f.user_name);
        doc["distributor_name"] = nameField(f.distributor_name);
    }
    return doc;
}

namespace {

// Field-by-field reader: the first problem is kept, with the field's path.
class Reader {
  public:
    Reader(bool force) : force_(force) {}
    // Empty as long as nothing has failed. Once it is set, the reading methods return null, zero
    // or an empty text and leave it alone, so a caller can read several fields in a row and test
    // it once at the end.
    std::string error;

    const Json* field(const Json& parent, const char* key, const std::string& path) {
        if (!error.empty()) return nullptr;
        // The test has to come before the lookup: on a const value the library's operator[] must
        // not be given a key that is absent.
        if (!parent.is_object() || !parent.contains(key)) {
            error = "missing field " + path;
            return nullptr;
        }
        return &parent[key];
    }
    // A whole number: within [low, high], or with force within [low, hard].
    long number(const Json& parent, const char* key, const std::string& path, long low, long high,
                long hard) {
        const Json* v = field(parent, key, path);
        if (v == nullptr) return 0;
        // The test is on the JSON type, not on the value, so 3.0 is refused as well as 3.5.
        if (!v->is_number_integer()) {
            error = "field " + path + " is not a whole number";
            return 0;
        }
        const long n = v->get<long>();
        // Force raises only the upper bound. With low 0, high 100 and hard 255, a value of 150 is
        // refused with the --force hint and taken with force, while 300 is refused either way and
        // gets no hint.
        const long top = force_ ? hard : high;
        if (n < low || n > top) {
            error = "field " + path + ": " + std::to_string(n) + " is outside " +
                    std::to_string(low) + ".." + std::to_string(top);
            if (!force_ && n <= hard && n >= low) error += " (--force takes it)";
            return 0;
        }
        return n;
    }
    std::string text(const Json& parent, const char* key, const std::string& path) {
        const Json* v = field(parent, key, path);
        if (v == nullptr) return {};
        if (!v->is_string()) {
            error = "field " + path + " is not a text";
            return {};
        }
        return v->get<std::string>();
    }
    const Json* list(const Json& parent, const char* key, std::size_t size) {
        // The key serves as its own path, so this method suits only lists at the top level of the
        // document.
        const Json* v = field(parent, key, key);
        if (v == nullptr) return nullptr;
        // The exact count lets the callers index by position without further checks, and keeps a
        // short list from leaving part of the image at its starting values.
        if (!v->is_array() || v->size() != size) {
            error = std::string("field ") + key + " must list " + std::to_string(size) + " entries";
            return nullptr;
        }
        return v;
    }
    bool force() const { return force_; }
    // A key the document format does not have is a mistake (a typo would be dropped
    // silently otherwise).
    void onlyKeys(const Json& object, const std::string& path,
                  std::initializer_list<const char*> keys) {
        // A value that is not an object passes here without complaint; the field read that follows
        // reports it as a missing field.
        if (!error.empty() || !object.is_object()) return;
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) {
                error = "unknown field " + (path.empty() ? "" : path + ".") + it.key();
                return;
            }
        }
    }

  private:
    bool force_;
};

// "LINE:COLUMN: what" of a syntax error, without the library's own prefix.
std::string syntaxError(const std::string& text, const nlohmann::json::parse_error& e) {
    std::size_t line = 1, column = 1;
    // The library counts bytes from 1, and at the end of the input it may point past the last one,
    // hence the clamp. For an open brace, a line feed, two spaces and an x, the error is at byte
    // 5; the loop walks the four bytes before it and arrives at 2:3. Columns count bytes, not
    // characters.
    const std::size_t end = e.byte > 0 ? std::min<std::size_t>(e.byte - 1, text.size()) : 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    if (const std::size_t at = what.find("]"); at != std::string::npos) what.erase(0, at + 2);
    // The library's own position is cut away too, since the one counted above takes its place at
    // the front.
    if (what.rfind("parse error", 0) == 0) {
        if (const std::size_t colon = what.find(": "); colon != std::string::npos)
            what.erase(0, colon + 2);
    }
    return std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

bool parseHex(const std::string& text, std::uint8_t* out, std::size_t n) {
    // The exact length is checked first, so the pairs read below all lie within the text. On a
    // later failure, out may already hold some of the bytes, and the caller has to drop it.
    if (text.size() != 2 * n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + 2 * k, "%2x", &value) != 1) return false;
        // sscanf skips leading blanks and takes a sign, so " a" or "+a" would pass as 10; checking
        // both characters keeps the field to pure digits.
        if (!std::isxdigit(static_cast<unsigned char>(text[2 * k])) ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * k + 1])))
            return false;
        out[k] = static_cast<std::uint8_t>(value);
    }
    return true;
}

}  // namespace

bool readDocumentText(const std::string& file, std::string& text, std::string& error) {
    const std::string tooLarge =
        " is too large to be a preset (more than " + std::to_string(kMaxDocument / 1024) + " KiB)";
    text.clear();
    if (file == "-") {
        // A pipe says nothing of its length: the bound is counted while reading, so an
        // endless source ends the read at kMaxDocument + 1 bytes.
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // A signal that arrives during the read is no failure, and the read is simply
            // repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::string("cannot read standard input: ") + std::strerror(errno);
                return false;
            }
            // End of input counts as success even when nothing came; the empty text is then
            // refused by the parser.
            if (n == 0) return true;
            text.append(buf, static_cast<std::size_t>(n));
            // A document of exactly kMaxDocument bytes, 1048576, is still accepted; one byte more
            // is not.
            if (text.size() > kMaxDocument) {
                text.clear();
                error = "standard input" + tooLarge;
                return false;
            }
        }
    }
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec) {
        error = "cannot read " + file + ": " + ec.message();
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        error = "cannot read " + file + ": not a file";
        return false;
    }
    // Checked ahead of the read so that the message can name the size; a failure of the bounded
    // read below says only that the file cannot be read.
    if (std::filesystem::file_size(file, ec) > kMaxDocument) {
        error = file + tooLarge;
        return false;
    }
    // Read without blocking and to the bound, whatever took the file's place meanwhile.
    std::optional<std::string> read = readBoundedFile(file, kMaxDocument);
    if (!read) {
        error = "cannot read " + file;
        return false;
    }
    text = std::move(*read);
    return true;
}

namespace {
// Declared ahead because parsePreset calls it before its body appears.
bool parseFields(const Json& doc, const char* format, bool force, PresetFile& out,
                 std::string& error);
}  // namespace

bool parsePreset(const std::string& text, const std::string& file, const char* format, bool force,
                 PresetFile& out, std::string& error) {
    // The library's parser and writer recurse per level: a deep document must not reach them.
    if (const std::optional<std::size_t> deep = tooDeepAt(text)) {
        error = file + ": not a preset: " + tooDeepReason() + " (at byte " + std::to_string(*deep) +
                ")";
        return false;
    }
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = file + ":" + syntaxError(text, e);
        return false;
    } catch (const nlohmann::json::exception& e) {
        // Parsing can fail without a syntax error, for example on a number such as 1e999 that no
        // double holds. parse_error derives from this type, so its handler has to stay first.
        error = file + ": not a JSON document";
        return false;
    }
    if (!parseFields(doc, format, force, out, error)) {
        // parseFields reports without the file name, which is added here once for all its errors.
        error = file + ": " + error;
        return false;
    }
    return true;
}

namespace {

bool parseFields(const Json& doc, const char* format, bool force, PresetFile& out,
                 std::string& error) {
    Reader r(force);
    const bool backup = std::strcmp(format, kBackupFormat) == 0;
    if (backup)
        r.onlyKeys(doc, "",
                   {"format", "version", "name", "car", "config_name", "config_name_hex",
                    "brightness", "effect", "leds", "functions", "user_name", "distributor_name"});
    else
        r.onlyKeys(doc, "",
                   {"format", "version", "name", "car", "config_name", "config_name_hex",
                    "brightness", "effect", "leds", "functions"});
    // The keys are judged before the format, so a backup read as a preset is refused for its
    // user_name rather than for its format text.
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    const std::string fmt = r.text(doc, "format", "format");
    if (r.error.empty() && fmt != format) {
        error = "format is \"" + fmt + "\", not \"" + format + "\"";
        return false;
    }
    const Json* version = r.field(doc, "version", "version");
    // Force accepts any value here, even one that is not a number, but a missing version stays an
    // error because the reader has already recorded it.
    if (version != nullptr && (!version->is_number_integer() || *version != kPresetVersion) &&
        !force) {
        error = "unknown version " + version->dump() + " (this tool reads version " +
                std::to_string(kPresetVersion) + "; --force tries anyway)";
        return false;
    }
    // Up to this point a refusal leaves out as the caller passed it; from here on a failure can
    // leave it partly filled, so it is usable only after a true result.
    out = PresetFile{};
    // The document covers only some of the image, and the bytes it does not name keep what
    // initialFlash put there.
    out.image = initialFlash();
    SVorn_Flash& f = out.image;
    out.name = r.text(doc, "name", "name");
    if (const Json* car = r.field(doc, "car", "car")) {
        r.onlyKeys(*car, "car", {"id", "name"});
        // The id is stored in one byte, so both upper bounds are 255 and force changes nothing.
        out.car = static_cast<int>(r.number(*car, "id", "car.id", 0, 255, 255));
        out.carName = r.text(*car, "name", "car.name");
    }
    f.car = static_cast<std::uint8_t>(out.car);

    const std::string name = r.text(doc, "config_name", "config_name");
    // The hexadecimal form wins when both are present, and the text's length is then not checked.
    // config_name must still be there and be a text.
    if (r.error.empty() && doc.contains("config_name_hex")) {
        const std::string hex = r.text(doc, "config_name_hex", "config_name_hex");
        if (r.error.empty() &&
            !parseHex(hex, reinterpret_cast<std::uint8_t*>(f.config_name), kNameSize))
            r.error = "field config_name_hex must be " + std::to_string(2 * kNameSize) +
                      " hexadecimal digits";
    } else if (r.error.empty()) {
        // The length is in bytes, so accented letters count more than once. A name of exactly
        // kNameSize bytes fills the field and leaves no closing zero, which nameField allows for.
        if (name.size() > kNameSize) {
            r.error = "field config_name is " + std::to_string(name.size()) +
                      " bytes long; the hub holds " + std::to_string(kNameSize);
        } else {
            std::memcpy(f.config_name, name.data(), name.size());
        }
    }
    if (const Json* b = r.field(doc, "brightness", "brightness")) {
        r.onlyKeys(*b, "brightness", {"day", "night"});
        // The window's sliders go down to 10; the hub holds any byte.
        const long low = force ? 0 : 10;
        f.day_brightness =
            static_cast<std::uint8_t>(r.number(*b, "day", "brightness.day", low, 255, 255));
        f.night_brightness =
            static_cast<std::uint8_t>(r.number(*b, "night", "brightness.night", low, 255, 255));
    }
    // Shown effects 1 to 5 are stored as 0 to 4, and force allows up to 256, which is stored as
    // 255 and still fits the byte. After an error the reader's 0 would wrap to 255 here, but the
    // final check rejects the document.
    f.animation = static_cast<std::uint8_t>(r.number(doc, "effect", "effect", kEffectShownBase,
                                                     kEffectShownBase + 4, kEffectShownBase + 255) -
                                            kEffectShownBase);
    if (const Json* leds = r.list(doc, "leds", control::kLedCount)) {
        for (int n = 0; n < control::kLedCount && r.error.empty(); ++n) {
            const Json& led = (*leds)[static_cast<std::size_t>(n)];
            const std::string at = "leds[" + std::to_string(n) + "]";
            r.onlyKeys(led, at, {"control", "h", "s", "v"});
            const std::string control = r.text(led, "control", at + ".control");
            // Entries are matched by position, and the name only confirms it: a reordered list is
            // refused instead of colouring the wrong LED.
            if (r.error.empty() && control != control::kLedNames[n]) {
                r.error = "field " + at + ".control is \"" + control + "\", not \"" +
                          control::kLedNames[n] + "\"";
                break;
            }
            SLed& rec = *control::ledRecord(f, n);
            // The forced limits are the largest values the record holds, 65535 for the 16-bit hue
            // and 255 for the other two, so the casts lose nothing.
            rec.H = static_cast<std::uint16_t>(r.number(led, "h", at + ".h", 0, 360, 65535));
            rec.S = static_cast<std::uint8_t>(r.number(led, "s", at + ".s", 0, 100, 255));
            rec.V = static_cast<std::uint8_t>(r.number(led, "v", at + ".v", 0, 100, 255));
        }
    }
    if (const Json* functions = r.list(doc, "functions", control::kNamedInputCount)) {
        for (std::size_t k = 0; k < control::kNamedInputCount && r.error.empty(); ++k) {
            const control::NamedInput& in = control::kNamedInputs[k];
            const Json& fn = (*functions)[k];
            const std::string at = "functions[" + std::to_string(k) + "]";
            // The function name is accepted but not read. Only the code reaches the image, so
            // editing the name alone in a file changes nothing.
            r.onlyKeys(fn, at, {"control", "code", "function"});
            const std::string control = r.text(fn, "control", at + ".control");
            if (r.error.empty() && control != in.name) {
                r.error =
                    "field " + at + ".control is \"" + control + "\", not \"" + in.name + "\"";
                break;
            }
            *control::functionByte(f, in.controlIndex, in.input) = static_cast<std::uint8_t>(
                r.number(fn, "code", at + ".code", 0, CcarsInfo::kCodeCount - 1, 255));
        }
    }
    // One test covers the reads since the version check, because the first error was kept and the
    // later ones could not overwrite it.
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    return true;
}

}  // namespace

}  // namespace cli
