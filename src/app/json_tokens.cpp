/*
 * Flattens a JSON document into a list of tokens and reads it back through a cursor that only
 * moves forward. The constructor parses everything at once and the tokens own their text, so the
 * document need not outlive it. Callers usually move to a key with scanTo() and then take the
 * token after it with readNumber() or readText().
 */
#include "app/json_tokens.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

struct TokenCollector {
    std::vector<JsonTokens::Token>& out;

    // Returning true tells the parser to go on; parse_error() returns false to end it.
    bool add(JsonTokens::Kind kind, std::string text = {}) {
        out.push_back({kind, std::move(text)});
        return true;
    }

    bool null() { return add(JsonTokens::Kind::Null); }
    bool boolean(bool v) { return add(JsonTokens::Kind::Boolean, v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) {
        return add(JsonTokens::Kind::Integer, std::to_string(v));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return add(JsonTokens::Kind::Integer, std::to_string(v));
    }
    bool number_float(json::number_float_t, const json::string_t& raw) {
        // Keeps the number as spelled in the document, so 1.50 does not become 1.5.
        return add(JsonTokens::Kind::Float, raw);
    }
    bool string(json::string_t& v) { return add(JsonTokens::Kind::String, std::move(v)); }
    bool binary(json::binary_t&) { return add(JsonTokens::Kind::Structural); }
    bool key(json::string_t& v) { return add(JsonTokens::Kind::Key, std::move(v)); }
    bool start_object(std::size_t) { return add(JsonTokens::Kind::Structural); }
    bool end_object() { return add(JsonTokens::Kind::Structural); }
    bool start_array(std::size_t) { return add(JsonTokens::Kind::Structural); }
    bool end_array() { return add(JsonTokens::Kind::Structural); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

std::optional<std::int16_t> parseInt16(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = first + text.size();
    // Digits only: from_chars takes a leading minus itself but no plus or blanks.
    for (const char* p = (*first == '-') ? first + 1 : first; p != last; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
    }
    std::int16_t value = 0;
    // Refuses what does not fit: 32767 passes, 32768 gives nullopt, and so does a lone minus.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

}  // namespace

JsonTokens::JsonTokens(std::string_view document) {
    TokenCollector collector{tokens_};
    try {
        well_formed_ = json::sax_parse(document.begin(), document.end(), &collector);
    } catch (const std::exception&) {
        well_formed_ = false;
    }
    // Drops the tokens read before the error, so a broken document acts as an empty one.
    if (!well_formed_) tokens_.clear();
}

const JsonTokens::Token* JsonTokens::next() {
    if (pos_ >= tokens_.size()) return nullptr;
    return &tokens_[pos_++];
}

// Compares the text of each token, whatever its kind, and does not rewind. In {"a":1,"b":2},
// looking for b and then a fails, and a failed search uses up the rest.
bool JsonTokens::scanTo(std::string_view key) {
    while (const Token* t = next()) {
        if (t->text == key) return true;
    }
    return false;
}

std::optional<std::int16_t> JsonTokens::readNumber() {
    const Token* t = next();
    // The end of the tokens counts as null, so a read after a failed scanTo() gives 0, not
    // nullopt.
    if (t == nullptr || t->kind == Kind::Null) return 0;
    if (t->kind != Kind::Integer && t->kind != Kind::String && t->kind != Kind::Key) {
        return std::nullopt;
    }
    return parseInt16(t->text);
}

std::string JsonTokens::readText() {
    const Token* t = next();
    return t == nullptr ? std::string() : t->text;
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}
