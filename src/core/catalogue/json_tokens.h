#pragma once
// The catalogue files are read as a flat run of tokens: the readers rely only on the order
// in which certain keys occur, never on the document's structure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonTokens {
  public:
    enum class Kind { Structural, Key, String, Integer, Float, Boolean, Null };

    struct Token {
        Kind kind;
        std::uint32_t offset;  // the text, in text_: name, characters or digits; empty
        std::uint32_t length;  // for structure and null
    };

    // A document that is not well-formed JSON (or nests deeper than kMaxJsonDepth) yields no
    // tokens at all, so a file cut off part-way reads like a missing one instead of a half
    // list. A string that is not well-formed UTF-8 is no fault of the document: each bad
    // piece of it reads as a U+0000 character (see withBadUtf8Marked).
    explicit JsonTokens(std::string_view document);

    bool wellFormed() const { return well_formed_; }
    std::size_t size() const { return tokens_.size(); }

    // Advances past the next token whose text equals key exactly; false at the end.
    bool scanTo(std::string_view key);

    // The token after the current one, as a 16-bit number: the end of the document and
    // null read as 0; a number or a string of decimal digits in range reads as itself;
    // anything else (fraction, out of range, other text, structure) is no number.
    std::optional<std::int16_t> readNumber();

    // The token after the current one as text: the end of the document reads as empty.
    std::string readText();

    // Hands every token of the document to visit, in order, keeping none; false when the
    // document is not well-formed (the tokens before the fault have been handed over).
    static bool forEach(std::string_view document,
                        const std::function<void(Kind, std::string_view)>& visit);
    // A token read as readNumber reads the token after the current one.
    static std::optional<std::int16_t> numberOf(Kind kind, std::string_view text);

  private:
    struct Collector;
    struct Streamer;

    const Token* next();
    std::string_view textOf(const Token& t) const { return {text_.data() + t.offset, t.length}; }

    // One buffer for all token texts: a catalogue has many short strings.
    std::string text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    bool well_formed_ = false;
};

// The largest catalogue or car list read from disk or taken from the server.
inline constexpr std::size_t kMaxCatalogueFile = 16u << 20;

// Reads a whole catalogue file as text; nullopt when it is missing, not a regular file,
// longer than kMaxCatalogueFile or unreadable.
std::optional<std::string> readTextFile(const std::filesystem::path& path);
