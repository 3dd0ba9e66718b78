/*
 * Turns the rules document into GameRule values and back, and gives a refused text one message
 * with its line and column. Parsed values carry no position, so readRule reports a mistake as a
 * path of keys and indexes, and offsetOf walks the raw text again along that path to find the
 * place. loadRules limits what it reads and hands the text to parseRules, which checks nesting
 * depth before parsing, then the top-level keys, the version and each rule in turn, stopping at
 * the first refusal. Writing goes from saveRules through rulesText and applies none of those
 * checks, so a caller should ask ruleProblem first.
 */
#include "core/games/game_rules.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <variant>

#include "core/base/paths.h"
#include "core/base/zfile.h"
#include "core/catalogue/json_limits.h"
#include "core/presets/presets.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Thousands of rules fit; anything larger is not a file a user wrote.
constexpr std::size_t kMaxRulesFile = 1024 * 1024;

// readRule recognises a kind's key through this table: a new MatchKind left out here would have
// its key refused as unknown.
constexpr MatchKind kKinds[] = {MatchKind::SteamAppId, MatchKind::Exe, MatchKind::Cmdline};

// A step into a document: an object key or an array position.
using Step = std::variant<std::string, std::size_t>;

std::size_t skipSpace(const std::string& t, std::size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    return i;
}

// Starts on the opening quote and returns the position just past the closing one. A backslash
// takes the next character with it, so an escaped quote does not end the string.
std::size_t skipString(const std::string& t, std::size_t i) {
    for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
    return i + 1;
}

// Returns the position just past the value that starts at i. This and the other skip helpers do no
// validation: they rely on the text having parsed already.
std::size_t skipValue(const std::string& t, std::size_t i) {
    if (i >= t.size()) return i;
    if (t[i] == '"') return skipString(t, i);
    if (t[i] == '{' || t[i] == '[') {
        // One counter serves both bracket kinds, since accepted text pairs them correctly.
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            // Strings are passed over whole: a brace inside one, as in "a}b", must not change the
            // depth.
            if (c == '"') {
                i = skipString(t, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return i;
    }
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' &&
           t[i] != '\n' && t[i] != '\r' && t[i] != '\t')
        ++i;
    return i;
}

// Where the value at path starts in text, which nlohmann has already accepted (with atKey,
// where the last step's key does); the start of the deepest step found when one is missing.
std::size_t offsetOf(const std::string& t, const std::vector<Step>& path, bool atKey = false) {
    std::size_t i = skipSpace(t, 0);
    for (const Step& step : path) {
        if (i >= t.size()) return i;
        // Kept so that a key not found is reported at the start of the object that lacks it, not
        // at its end.
        const std::size_t container = i;
        if (const std::string* key = std::get_if<std::string>(&step)) {
            if (t[i] != '{') return i;
            i = skipSpace(t, i + 1);
            bool found = false;
            while (i < t.size() && t[i] == '"') {
                const std::size_t end = skipString(t, i);
                // Cuts off both quotes: for "car" starting at 10, end is 15 and the length is 15 -
                // 10 - 2 = 3. The name is compared as written, escapes not decoded.
                const std::string name = t.substr(i + 1, end - i - 2);
                // Compares addresses, not contents: an earlier step with the same text as the last
                // must still lead into its value.
                if (name == *key && atKey && &step == &path.back()) return i;
                i = skipSpace(t, skipSpace(t, end) + 1);  // past the colon
                if (name == *key) {
                    found = true;
                    break;
                }
                i = skipSpace(t, skipValue(t, i));
                if (i < t.size() && t[i] == ',') i = skipSpace(t, i + 1);
            }
            if (!found) return container;
        } else {
            if (t[i] != '[') return i;
            i = skipSpace(t, i + 1);
            // Passes over n whole elements with their commas; for index 2 it skips two and stops
            // on the third.
            for (std::size_t n = std::get<std::size_t>(step); n > 0 && i < t.size(); --n) {
                i = skipSpace(t, skipValue(t, i));
                if (i < t.size() && t[i] == ',') i = skipSpace(t, i + 1);
            }
        }
    }
    return i;
}

// Both numbers count from 1, and a column is one byte. In a text that starts with a brace, a
// newline and two spaces, offset 4 gives "2:3".
std::string where(const std::string& fileName, const std::string& t, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < t.size(); ++i) {
        if (t[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

struct Refusal {
    std::vector<Step> path;
    std::string why;
    bool atKey = false;  // the key itself is the mistake, not its value
};

// The empty check must come first: an empty value holds no non-digit and would pass as an AppID.
std::string valueProblem(const GameRule& rule) {
    if (rule.value.empty()) return std::string("\"") + matchKindKey(rule.kind) + "\" is empty";
    if (rule.kind == MatchKind::SteamAppId &&
        rule.value.find_first_not_of("0123456789") != std::string::npos)
        return "a Steam AppID is a number";
    if (rule.kind == MatchKind::Exe && rule.value.find('/') != std::string::npos)
        return "\"exe\" is a file name without a folder";
    return {};
}

// A name is accepted when presetFileName leaves it unchanged.
std::string presetProblem(const std::string& preset) {
    if (presetFileName(preset) != preset) return "\"" + preset + "\" cannot be a preset's name";
    return {};
}

std::optional<Refusal> readRule(const json& j, std::size_t n, GameRule& rule) {
    // The path every refusal here starts from: a bad "car" in the third rule becomes "rules", 2,
    // "car".
    const std::vector<Step> at{std::string("rules"), n};
    auto inRule = [&at](const std::string& key) {
        std::vector<Step> p = at;
        p.emplace_back(key);
        return p;
    };
    if (!j.is_object()) return Refusal{at, "a rule is an object"};
    int kinds = 0;
    // The parsed object iterates in key order, not file order: with two mistakes in a rule, the
    // one whose key sorts first is reported.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        bool isKind = false;
        for (MatchKind kind : kKinds) {
            if (key != matchKindKey(kind)) continue;
            isKind = true;
            ++kinds;
            rule.kind = kind;
            // An AppID may be a bare number or a text: 805550 and "805550" give the same value. A
            // negative or fractional number is neither and is refused.
            if (kind == MatchKind::SteamAppId && v.is_number_unsigned())
                rule.value = std::to_string(v.get<std::uint64_t>());
            else if (v.is_string())
                rule.value = v.get<std::string>();
            else
                return Refusal{inRule(key), "\"" + key + "\" is a text"};
            const std::string problem = valueProblem(rule);
            if (!problem.empty()) return Refusal{inRule(key), problem};
        }
        if (isKind) continue;
        if (key == "preset") {
            if (!v.is_string()) return Refusal{inRule(key), "\"preset\" is a text"};
            rule.preset = v.get<std::string>();
            const std::string problem = presetProblem(rule.preset);
            if (!problem.empty()) return Refusal{inRule(key), problem};
        } else if (key == "car") {
            // The type is tested before get, and the range before the narrowing below, where 300
            // would turn into 44.
            if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 254)
                return Refusal{inRule(key), "\"car\" is a car number from 0 to 254"};
            rule.car = static_cast<std::uint8_t>(v.get<std::uint64_t>());
        } else {
            return Refusal{inRule(key), "unknown key \"" + key + "\"", true};
        }
    }
    // A second kind has overwritten the first one's value by now, so the rule is unusable. With
    // none or several to blame, the message points at the rule's start.
    if (kinds != 1)
        return Refusal{at, "a rule names exactly one of \"steam_appid\", \"exe\" or \"cmdline\""};
    if (rule.preset.empty()) return Refusal{at, "a rule names its \"preset\""};
    return std::nullopt;
}

}  // namespace

// The same value and preset checks readRule applies, so a rule can be judged before it is saved.
std::string ruleProblem(const GameRule& rule) {
    std::string problem = valueProblem(rule);
    if (problem.empty()) problem = presetProblem(rule.preset);
    return problem;
}

// These keys are both read and written: changing one makes existing files fail with an unknown
// key.
const char* matchKindKey(MatchKind kind) {
    switch (kind) {
        case MatchKind::SteamAppId:
            return "steam_appid";
        case MatchKind::Exe:
            return "exe";
        case MatchKind::Cmdline:
            return "cmdline";
    }
    return "";
}

std::string describeRule(const GameRule& rule) {
    std::string key = matchKindKey(rule.kind);
    for (char& c : key)
        if (c == '_') c = '-';
    return key + " " + rule.value;
}

RulesResult parseRules(const std::string& text, const std::string& fileName) {
    RulesResult result;
    // The library's parser and writer recurse per level: a deep file must not reach them.
    if (const std::optional<std::size_t> deep = tooDeepAt(text)) {
        result.error = where(fileName, text, *deep) + tooDeepReason();
        return result;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        const std::string what = e.what();
        // Drops the library's bracketed id and its own position, up to the first ": " after the
        // bracket, because where() supplies the position.
        const std::size_t colon = what.find(": ", what.find(']'));
        // The library counts bytes from 1, offsets here from 0: byte 5 becomes offset 4.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        result.error = where(fileName, text, offset) +
                       (colon == std::string::npos ? what : what.substr(colon + 2));
        return result;
    }
    auto refuse = [&](const std::vector<Step>& path, const std::string& why, bool atKey = false) {
        // Rules accepted before the bad one are dropped too, keeping the promise that a refused
        // text yields none.
        result.rules.clear();
        result.error = where(fileName, text, offsetOf(text, path, atKey)) + why;
        return result;
    };
    if (!doc.is_object()) return refuse({}, "the file holds one object");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "version" && it.key() != "rules")
            return refuse({it.key()}, "unknown key \"" + it.key() + "\"", true);
    const auto version = doc.find("version");
    if (version == doc.end()) return refuse({}, "\"version\" is missing");
    // The type test comes first because get would throw on a text; 1.0 is refused as well, being
    // no integer.
    if (!version->is_number_integer() || version->get<std::int64_t>() != kRulesVersion)
        return refuse({std::string("version")}, "unknown version " + version->dump());
    const auto rules = doc.find("rules");
    if (rules == doc.end()) return result;
    if (!rules->is_array()) return refuse({std::string("rules")}, "\"rules\" is a list");
    for (std::size_t n = 0; n < rules->size(); ++n) {
        // Fresh for each element, so an optional "car" cannot carry over from the rule before.
        GameRule rule;
        if (std::optional<Refusal> refusal = readRule((*rules)[n], n, rule))
            return refuse(refusal->path, refusal->why, refusal->atKey);
        result.rules.push_back(std::move(rule));
    }
    return result;
}

RulesResult loadRules(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Links are followed, so one whose target is gone also counts as a missing file.
    if (status.type() == fs::file_type::not_found) return {};
    // A folder or a pipe in its place would never give a document (or block the reader).
    if (status.type() != fs::file_type::regular) return {{}, file.string() + ": not a file"};
    if (fs::file_size(file, ec) > kMaxRulesFile)
        return {{},
                file.string() + ": more than " + std::to_string(kMaxRulesFile / 1024) +
                    " KiB: not a games.json"};
    // Read without blocking and to the same bound, whatever replaced the file meanwhile.
    const std::optional<std::string> text = readBoundedFile(file, kMaxRulesFile);
    if (!text) return {{}, file.string() + ": cannot be read"};
    return parseRules(*text, file.string());
}

// An AppID is written as text even if it was read as a number; readRule takes both.
std::string rulesText(const std::vector<GameRule>& rules) {
    json list = json::array();
    for (const GameRule& rule : rules) {
        json j = json::object();
        j[matchKindKey(rule.kind)] = rule.value;
        j["preset"] = rule.preset;
        // Tests whether a car is set, not its number, so car 0 is written too.
        if (rule.car) j["car"] = *rule.car;
        list.push_back(std::move(j));
    }
    json doc = json::object();
    doc["version"] = kRulesVersion;
    doc["rules"] = std::move(list);
    return doc.dump(2) + "\n";
}

bool saveRules(const fs::path& file, const std::vector<GameRule>& rules, std::string& error) {
    std::error_code ec;
    // The result is not checked here: without the folder, the write below fails and reports it.
    fs::create_directories(file.parent_path(), ec);
    const std::string text = rulesText(rules);
    if (!replaceFile(file, text.data(), text.size())) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

fs::path rulesFile() { return cliConfigDir() / "games.json"; }
