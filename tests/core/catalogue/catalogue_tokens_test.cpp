/*
 * Checks how JsonTokens finds a key in a JSON document and reads the value after it, as a 16-bit
 * number or as text. A reader works as a cursor: scanTo moves it forward to a key, and readNumber
 * or readText then reads from there. Tables of cases hold the expected results, with labels that
 * identify a failing case. Two checks on a whole document are tested as well: tooDeepAt, which
 * finds the bracket that nests too deeply, and withBadUtf8Marked, which deals with bad bytes and
 * escapes inside strings.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "core/catalogue/json_limits.h"
#include "core/catalogue/json_tokens.h"

namespace {

struct TokenCase {
    const char* label;
    const char* document;
    const char* key;
    bool found;
    // Three outcomes are kept apart: the number itself; nullopt when a value is there but is no
    // whole 16-bit number, such as 2.5, true or 32768; and 0 when the value is null or there is
    // nothing to read.
    std::optional<std::int16_t> number;  // the key's value read as a number
    const char* text;                    // the key's value read as text
};

// One key per document, its value read both ways.
const TokenCase kTokenCases[] = {
    {"number", R"({"FunctionNo": 7})", "FunctionNo", true, 7, "7"},
    {"negative number", R"({"FunctionNo": -12})", "FunctionNo", true, -12, "-12"},
    {"digit string", R"({"FunctionNo": "42"})", "FunctionNo", true, 42, "42"},
    {"negative digit string", R"({"FunctionNo": "-3"})", "FunctionNo", true, -3, "-3"},
    {"largest 16-bit", R"({"SortNo": 32767})", "SortNo", true, 32767, "32767"},
    {"beyond 16 bits", R"({"SortNo": 32768})", "SortNo", true, std::nullopt, "32768"},
    {"digit string beyond 16 bits", R"({"SortNo": "70000"})", "SortNo", true, std::nullopt,
     "70000"},
    {"fraction", R"({"SortNo": 2.5})", "SortNo", true, std::nullopt, "2.5"},
    {"other text", R"({"SortNo": "12a"})", "SortNo", true, std::nullopt, "12a"},
    {"padded digits", R"({"SortNo": " 12"})", "SortNo", true, std::nullopt, " 12"},
    {"empty string", R"({"SortNo": ""})", "SortNo", true, std::nullopt, ""},
    {"boolean", R"({"SortNo": true})", "SortNo", true, std::nullopt, "true"},
    {"structure", R"({"SortNo": {"a": 1}})", "SortNo", true, std::nullopt, ""},
    {"null", R"({"ID": null})", "ID", true, 0, ""},
    {"document ends after the key", R"("ID")", "ID", true, 0, ""},
    {"text value", R"({"CarTypeName": "Touring Coupe"})", "CarTypeName", true, std::nullopt,
     "Touring Coupe"},
    {"escaped text", R"({"CustomizeName": "Wiper \"fast\" \u00e9"})", "CustomizeName", true,
     std::nullopt, "Wiper \"fast\" \xc3\xa9"},
    // Keys match by exact text, and a string value that spells a key is taken for it.
    {"key text as a string value", R"({"Label": "FunctionNo", "FunctionNo": 5})", "FunctionNo",
     true, std::nullopt, "FunctionNo"},
    {"key nested deep", R"([[{"x": [{"FunctionNo": 3}]}]])", "FunctionNo", true, 3, "3"},
    {"case differs", R"({"functionno": 5})", "FunctionNo", false, 0, ""},
    {"key absent", R"({"Data": []})", "FunctionNo", false, 0, ""},
    {"byte order mark", "\xef\xbb\xbf{\"FunctionNo\": 9}", "FunctionNo", true, 9, "9"},
    {"malformed: cut off", R"({"FunctionNo": 9, "Data": [)", "FunctionNo", false, 0, ""},
    {"malformed: trailing comma", R"({"FunctionNo": 9,})", "FunctionNo", false, 0, ""},
    {"malformed: empty", "", "FunctionNo", false, 0, ""},
};

class TokenReader : public testing::TestWithParam<TokenCase> {};

// Each form gets a reader of its own, so the text result does not depend on where readNumber
// leaves the cursor. The reads also run when the key is not found, and must then give 0 and empty
// text.
TEST_P(TokenReader, ReadsTheValueAfterTheKey) {
    const TokenCase& c = GetParam();
    JsonTokens asNumber(c.document);
    EXPECT_EQ(asNumber.scanTo(c.key), c.found);
    EXPECT_EQ(asNumber.readNumber(), c.number);

    JsonTokens asText(c.document);
    EXPECT_EQ(asText.scanTo(c.key), c.found);
    EXPECT_EQ(asText.readText(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenReader, testing::ValuesIn(kTokenCases),
                         [](const testing::TestParamInfo<TokenCase>& info) {
                             // GoogleTest needs these names unique and made of letters, digits and
                             // underscores, so "malformed: cut off" becomes malformed__cut_off.
                             // Two labels that differ only in punctuation would clash.
                             std::string name;
                             for (const char* p = info.param.label; *p != '\0'; ++p) {
                                 // isalnum is undefined for negative values other than EOF, which
                                 // a plain char can hold, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(TokenReaderScan, ScansOnwardFromWhereItStands) {
    JsonTokens tokens(R"({"Data": [{"SortNo": 4, "CustomizeName": "Horn"},
                                   {"SortNo": "9", "CustomizeName": "Wipers"}]})");
    ASSERT_TRUE(tokens.scanTo("SortNo"));
    EXPECT_EQ(tokens.readNumber(), 4);
    ASSERT_TRUE(tokens.scanTo("CustomizeName"));
    EXPECT_EQ(tokens.readText(), "Horn");
    ASSERT_TRUE(tokens.scanTo("SortNo"));
    EXPECT_EQ(tokens.readNumber(), 9);
    ASSERT_TRUE(tokens.scanTo("CustomizeName"));
    EXPECT_EQ(tokens.readText(), "Wipers");
    // Both entries are behind the cursor now. A failed scan does not start again from the top, and
    // it leaves nothing for the reads to return.
    EXPECT_FALSE(tokens.scanTo("SortNo"));
    EXPECT_EQ(tokens.readNumber(), 0);
    EXPECT_EQ(tokens.readText(), "");
}

TEST(TokenReaderScan, MalformedDocumentHasNoTokens) {
    // The well-formed prefix must not leak out as a half list.
    JsonTokens tokens(R"({"FunctionNo": 2, "Data": [{"SortNo": 1, "CustomizeName": "Ho)");
    // The cut falls inside the last string, after two complete keys with their numbers, and still
    // not one token may remain.
    EXPECT_FALSE(tokens.wellFormed());
    EXPECT_EQ(tokens.size(), 0u);
    EXPECT_TRUE(JsonTokens(R"({"FunctionNo": 2})").wellFormed());
}

// nested(2, "[", "]") gives [[1]]. The opening of level n, counted from 0, starts at byte n *
// open.size(), which the expected offsets of the depth cases rely on.
std::string nested(std::size_t levels, const std::string& open, const std::string& close,
                   const std::string& inner = "1") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

struct DepthCase {
    const char* label;
    std::string document;
    // Byte offset of the first bracket beyond the bound, or nullopt when the depth is accepted.
    std::optional<std::size_t> refusedAt;
};

// With a bound of 64, the 65th open bracket is the one refused. Among plain arrays it stands at
// offset 64; among objects each level takes the 5 bytes of {"k": and it stands at 320. In the last
// case the string closes at offset 4, so the brackets from offset 5 count on top of the outer one,
// and the 64th of them, at 68, opens level 65.
const DepthCase kDepthCases[] = {
    {"flat", R"({"a": [1, 2, {"b": []}]})", std::nullopt},
    {"arrays at the bound", nested(kMaxJsonDepth, "[", "]"), std::nullopt},
    {"arrays one past the bound", nested(kMaxJsonDepth + 1, "[", "]"), kMaxJsonDepth},
    {"objects one past the bound", nested(kMaxJsonDepth + 1, "{\"k\":", "}"), kMaxJsonDepth * 5},
    {"100,000 arrays", nested(100000, "[", "]"), kMaxJsonDepth},
    {"unclosed arrays", std::string(100000, '['), kMaxJsonDepth},
    {"siblings do not add up", "[" + std::string(200, ' ') + "[], [], [[]]" + "]", std::nullopt},
    // Brackets inside strings, escaped quotes included, are text.
    {"brackets in strings", "[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]",
     std::nullopt},
    {"escaped backslash ends the string", "[\"\\\\\"" + std::string(kMaxJsonDepth, '['),
     kMaxJsonDepth + 4},
};

TEST(JsonDepth, IsRefusedBeyondTheBoundAtTheBracketThatCrossesIt) {
    for (const DepthCase& c : kDepthCases) {
        EXPECT_EQ(tooDeepAt(c.document), c.refusedAt) << c.label;
    }
    // The 64 is written out here while the table follows kMaxJsonDepth, so a new bound means
    // changing this text too.
    EXPECT_EQ(tooDeepReason(), "nested deeper than 64 levels");
}

// Deep documents are refused by the token reader, a stack's worth of them included.
TEST(JsonDepth, TokenReaderRefusesADeepDocument) {
    const std::string deep = "{\"FunctionNo\": 1, \"x\": " + nested(100000, "[", "]") + "}";
    EXPECT_FALSE(JsonTokens(deep).wellFormed());
    // The callback ignores its tokens: only the refusal, reported by the return value, matters
    // here.
    EXPECT_FALSE(JsonTokens::forEach(deep, [](JsonTokens::Kind, std::string_view) {}));
    EXPECT_TRUE(JsonTokens(nested(kMaxJsonDepth, "[", "]")).wellFormed());
}

struct Utf8Case {
    const char* label;
    std::string string;  // the string's JSON text, without its quotes
    std::string read;    // what the token reader gives for it
};

// Built by count, since a std::string made from the literal "\0" would stop at the terminator and
// be empty.
const std::string kMark(1, '\0');

const Utf8Case kUtf8Cases[] = {
    {"ASCII", "Coupe", "Coupe"},
    {"two bytes", "Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"four bytes", "\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},
    {"surrogate pair escape", "\\ud83d\\ude97", "\xF0\x9F\x9A\x97"},
    {"stray byte", "Co\xFFupe", "Co" + kMark + "upe"},
    {"cut sequence at the end", "Coupe\xC3", "Coupe" + kMark},
    {"cut three-byte sequence", "a\xE2\x82z", "a" + kMark + kMark + "z"},
    {"overlong slash", "\xC0\xAF", kMark + kMark},
    {"encoded surrogate", "\xED\xA0\x80", kMark + kMark + kMark},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", kMark + kMark + kMark + kMark},
    {"lone high surrogate escape", "a\\ud800b", "a" + kMark + "b"},
    {"lone low surrogate escape", "\\udc00", kMark},
    {"high surrogate before another escape", "\\ud800\\u0041", kMark + "A"},
    {"escaped backslash before u", "\\\\ud800", "\\ud800"},
};

TEST(JsonUtf8, EachBadPieceOfAStringReadsAsAMarkAndTheRestStands) {
    for (const Utf8Case& c : kUtf8Cases) {
        // The key after the bad string shows that the damage does not shift or swallow the tokens
        // that follow.
        const std::string document =
            "{\"FunctionNo\": 2, \"CarTypeName\": \"" + c.string + "\", \"Next\": \"ok\"}";
        JsonTokens tokens(document);
        ASSERT_TRUE(tokens.wellFormed()) << c.label;
        ASSERT_TRUE(tokens.scanTo("CarTypeName")) << c.label;
        EXPECT_EQ(tokens.readText(), c.read) << c.label;
        ASSERT_TRUE(tokens.scanTo("Next")) << c.label;
        EXPECT_EQ(tokens.readText(), "ok") << c.label;
        // withBadUtf8Marked gives a document only when it had something to mark. No case holds a
        // NUL of its own, so a NUL in the expected text means exactly that.
        EXPECT_EQ(withBadUtf8Marked(document).has_value(), c.read.find('\0') != std::string::npos)
            << c.label;
    }
    // Outside strings nothing is mended: such a document is no JSON.
    EXPECT_FALSE(JsonTokens("{\"FunctionNo\": 2\xFF}").wellFormed());
}

}  // namespace
