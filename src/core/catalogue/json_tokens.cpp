#include "core/catalogue/json_tokens.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/log.h"
#include "core/base/zfile.h"

using json = nlohmann::json;

struct JsonTokens::Collector {
    JsonTokens& out;

    bool add(JsonTokens::Kind kind, std::string_view text = {}) {
        const auto offset = static_cast<std::uint32_t>(out.text_.size());
        out.text_.append(text);
        out.tokens_.push_back({kind, offset, static_cast<std::uint32_t>(text.size())});
        return true;
    }
    template <typename Integer>
    bool addInteger(Integer v) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, v);
        return add(Kind::Integer,
                   std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }

    bool null() { return add(Kind::Null); }
    bool boolean(bool v) { return add(Kind::Boolean, v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return addInteger(v); }
    bool number_unsigned(json::number_unsigned_t v) { return addInteger(v); }
    bool number_float(json::number_float_t, const json::string_t& raw) {
        return add(Kind::Float, raw);
    }
    bool string(json::string_t& v) { return add(Kind::String, v); }
    bool binary(json::binary_t&) { return add(Kind::Structural); }
    bool key(json::string_t& v) { return add(Kind::Key, v); }
    bool start_object(std::size_t) { return add(Kind::Structural); }
    bool end_object() { return add(Kind::Structural); }
    bool start_array(std::size_t) { return add(Kind::Structural); }
    bool end_array() { return add(Kind::Structural); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

// The same tokens as the Collector's, handed on instead of kept.
struct JsonTokens::Streamer {
    const std::function<void(JsonTokens::Kind, std::string_view)>& visit;

    bool add(JsonTokens::Kind kind, std::string_view text = {}) {
        visit(kind, text);
        return true;
    }
    template <typename Integer>
    bool addInteger(Integer v) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, v);
        return add(Kind::Integer,
                   std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }

    bool null() { return add(Kind::Null); }
    bool boolean(bool v) { return add(Kind::Boolean, v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return addInteger(v); }
    bool number_unsigned(json::number_unsigned_t v) { return addInteger(v); }
    bool number_float(json::number_float_t, const json::string_t& raw) {
        return add(Kind::Float, raw);
    }
    bool string(json::string_t& v) { return add(Kind::String, v); }
    bool binary(json::binary_t&) { return add(Kind::Structural); }
    bool key(json::string_t& v) { return add(Kind::Key, v); }
    bool start_object(std::size_t) { return add(Kind::Structural); }
    bool end_object() { return add(Kind::Structural); }
    bool start_array(std::size_t) { return add(Kind::Structural); }
    bool end_array() { return add(Kind::Structural); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

namespace {

std::optional<std::int16_t> parseInt16(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = first + text.size();
    // Digits only: from_chars takes a leading minus itself but no plus or blanks.
    for (const char* p = (*first == '-') ? first + 1 : first; p != last; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
    }
    std::int16_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

}  // namespace

JsonTokens::JsonTokens(std::string_view document) {
    // Token texts take about a third of a catalogue document.
    text_.reserve(document.size() / 2);
    tokens_.reserve(document.size() / 16);
    Collector collector{*this};
    try {
        well_formed_ =
            document.size() < std::numeric_limits<std::uint32_t>::max() &&
            json::sax_parse(document.data(), document.data() + document.size(), &collector);
    } catch (const std::exception& e) {
        vlog::debug("JSON document of %zu bytes refused: %s", document.size(), e.what());
        well_formed_ = false;
    }
    if (!well_formed_) {
        tokens_.clear();
        text_.clear();
    }
}

bool JsonTokens::forEach(std::string_view document,
                         const std::function<void(Kind, std::string_view)>& visit) {
    if (document.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    Streamer streamer{visit};
    try {
        return json::sax_parse(document.data(), document.data() + document.size(), &streamer);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::int16_t> JsonTokens::numberOf(Kind kind, std::string_view text) {
    if (kind == Kind::Null) return 0;
    if (kind != Kind::Integer && kind != Kind::String && kind != Kind::Key) return std::nullopt;
    return parseInt16(text);
}

const JsonTokens::Token* JsonTokens::next() {
    if (pos_ >= tokens_.size()) return nullptr;
    return &tokens_[pos_++];
}

bool JsonTokens::scanTo(std::string_view key) {
    while (const Token* t = next()) {
        if (textOf(*t) == key) return true;
    }
    return false;
}

std::optional<std::int16_t> JsonTokens::readNumber() {
    const Token* t = next();
    if (t == nullptr) return 0;
    return numberOf(t->kind, textOf(*t));
}

std::string JsonTokens::readText() {
    const Token* t = next();
    return t == nullptr ? std::string() : std::string(textOf(*t));
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    return readBoundedFile(path, kMaxCatalogueFile);
}
