/*
 * Turns a JSON document into a flat run of typed text tokens through nlohmann's SAX interface, so
 * no tree is built. parseTokens checks size and depth, repairs bad string bytes and then parses;
 * SaxTokens turns each event into a token for its sink, which either stores it for the cursor
 * methods or passes it to a callback. The cursor only moves forward, so a reader must ask for
 * things in document order. Numbers travel as text and are converted when read.
 */
#include "core/catalogue/json_tokens.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/log.h"
#include "core/base/zfile.h"
#include "core/catalogue/json_limits.h"

using json = nlohmann::json;

namespace {

// nlohmann's SAX events as tokens: Sink::add(kind, text) gets each one.
template <class Sink>
struct SaxTokens {
    using Kind = JsonTokens::Kind;

    // The cast finds the sink's take at compile time, without virtual calls. Returning true tells
    // the parser to go on.
    bool add(Kind kind, std::string_view text = {}) {
        static_cast<Sink*>(this)->take(kind, text);
        return true;
    }
    template <typename Integer>
    bool addInteger(Integer v) {
        // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run
        // out of room.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, v);
        return add(Kind::Integer,
                   std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }

    bool null() { return add(Kind::Null); }
    bool boolean(bool v) { return add(Kind::Boolean, v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return addInteger(v); }
    bool number_unsigned(json::number_unsigned_t v) { return addInteger(v); }
    // Keeps the number as written in the document. Integers too large for 64 bits also arrive
    // here, and so are refused by numberOf.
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

}  // namespace

struct JsonTokens::Collector : SaxTokens<JsonTokens::Collector> {
    explicit Collector(JsonTokens& into) : out(into) {}
    JsonTokens& out;

    void take(Kind kind, std::string_view text) {
        // Taken before the append, so it marks where this text starts. Offsets stay valid when
        // text_ reallocates as it grows; views would not.
        const auto offset = static_cast<std::uint32_t>(out.text_.size());
        out.text_.append(text);
        out.tokens_.push_back({kind, offset, static_cast<std::uint32_t>(text.size())});
    }
};

// The same tokens as the Collector's, handed on instead of kept.
struct JsonTokens::Streamer : SaxTokens<JsonTokens::Streamer> {
    explicit Streamer(const std::function<void(JsonTokens::Kind, std::string_view)>& v)
        : visit(v) {}
    // A reference, so the callback must outlive the Streamer; forEach uses both within one call.
    const std::function<void(JsonTokens::Kind, std::string_view)>& visit;

    void take(Kind kind, std::string_view text) { visit(kind, text); }
};

namespace {

// The whole text must be a number in range: "-32768" passes, "32768" fails in from_chars, and a
// lone "-" passes the digit loop but is refused there too.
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

// Runs the SAX parser over document for handler: false when the document is not
// well-formed, too large or nested too deeply. A string that is not well-formed UTF-8 does not
// cost the whole document: its bad bytes read as U+0000, which no name or item may hold.
template <class Handler>
bool parseTokens(std::string_view document, Handler& handler) {
    // Token offsets and lengths are 32 bits wide.
    if (document.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    if (const std::optional<std::size_t> at = tooDeepAt(document)) {
        vlog::info("JSON document refused at byte %zu: %s", *at, tooDeepReason().c_str());
        return false;
    }
    const std::optional<std::string> marked = withBadUtf8Marked(document);
    // The view may point into marked, which therefore has to live until the parse is over.
    const std::string_view text = marked ? std::string_view(*marked) : document;
    try {
        return json::sax_parse(text.data(), text.data() + text.size(), &handler);
    } catch (const std::exception& e) {
        // Exceptions thrown by the handler land here as well, so a forEach callback that throws a
        // std::exception makes the document read as refused.
        vlog::debug("JSON document of %zu bytes refused: %s", document.size(), e.what());
        return false;
    }
}

}  // namespace

JsonTokens::JsonTokens(std::string_view document) {
    // Token texts take about a third of a catalogue document.
    text_.reserve(document.size() / 2);
    tokens_.reserve(document.size() / 16);
    Collector collector{*this};
    well_formed_ = parseTokens(document, collector);
    // A fault near the end leaves the earlier tokens collected; dropping them makes the result all
    // or nothing.
    if (!well_formed_) {
        tokens_.clear();
        text_.clear();
    }
}

// A document refused for size or depth never reaches visit, but a syntax fault may show only after
// many calls, so the caller must be ready to discard what it gathered.
bool JsonTokens::forEach(std::string_view document,
                         const std::function<void(Kind, std::string_view)>& visit) {
    Streamer streamer{visit};
    return parseTokens(document, streamer);
}

std::optional<std::int16_t> JsonTokens::numberOf(Kind kind, std::string_view text) {
    if (kind == Kind::Null) return 0;
    if (kind != Kind::Integer && kind != Kind::String && kind != Kind::Key) return std::nullopt;
    return parseInt16(text);
}

// The pointer leads into tokens_, which does not change once the constructor is done.
const JsonTokens::Token* JsonTokens::next() {
    if (pos_ >= tokens_.size()) return nullptr;
    return &tokens_[pos_++];
}

// Compares text without regard to kind, so a string value equal to key stops the scan just as a
// key does. A failed scan uses up all tokens, and later reads see the end.
bool JsonTokens::scanTo(std::string_view key) {
    while (const Token* t = next()) {
        if (textOf(*t) == key) return true;
    }
    return false;
}

// Consumes the token even when it is no number. After scanTo("FunctionNo") in {"FunctionNo": 12}
// the next token is the integer, giving 12.
std::optional<std::int16_t> JsonTokens::readNumber() {
    const Token* t = next();
    if (t == nullptr) return 0;
    return numberOf(t->kind, textOf(*t));
}

// Structure and null have empty text too, so an empty result does not prove the end was reached.
std::string JsonTokens::readText() {
    const Token* t = next();
    return t == nullptr ? std::string() : std::string(textOf(*t));
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    return readBoundedFile(path, kMaxCatalogueFile);
}
