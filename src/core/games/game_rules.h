#pragma once
// The per-game rules of `vorn-hub watch`: which running program stands for which preset.
//
// games.json is one object: {"version": 1, "rules": [RULE, ...]}. A RULE names exactly one
// way of recognising the game, "steam_appid" (the SteamAppId of the process environment),
// "exe" (the program's file name, also the Windows name a Proton game shows, "acs.exe") or
// "cmdline" (a fragment of the command line), and the "preset" to load, optionally with the
// "car" (catalogue index) whose folder holds it. Rules are tried in file order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class MatchKind { SteamAppId, Exe, Cmdline };

struct GameRule {
    MatchKind kind = MatchKind::Exe;
    std::string value;
    std::string preset;
    std::optional<std::uint8_t> car;

    bool operator==(const GameRule& other) const {
        return kind == other.kind && value == other.value && preset == other.preset &&
               car == other.car;
    }
};

constexpr int kRulesVersion = 1;

// The JSON key of each kind, also the option name without its dashes.
const char* matchKindKey(MatchKind kind);

// "exe acs.exe", "steam-appid 805550", "cmdline --race".
std::string describeRule(const GameRule& rule);

// Why the rule cannot stand in games.json (a Steam AppID that is not a number, an "exe"
// with a folder, a preset name that cannot be a file); empty when it can.
std::string ruleProblem(const GameRule& rule);

struct RulesResult {
    std::vector<GameRule> rules;
    std::string error;  // "games.json:4:17: ..." when the file was refused; rules then empty
    bool ok() const { return error.empty(); }
};

// The rules in text. A refused text yields no rule at all, never a part of them.
RulesResult parseRules(const std::string& text, const std::string& fileName = "games.json");
// The file's rules; a missing file is no rules, not an error.
RulesResult loadRules(const std::filesystem::path& file);

// The document saveRules writes (two-space indents, a newline at the end).
std::string rulesText(const std::vector<GameRule>& rules);
// Replaces the file whole (temporary file, then rename), creating its folder; false and the
// reason in error when that failed, the old file then untouched.
bool saveRules(const std::filesystem::path& file, const std::vector<GameRule>& rules,
               std::string& error);

// $XDG_CONFIG_HOME/vorn-hub/games.json
std::filesystem::path rulesFile();
