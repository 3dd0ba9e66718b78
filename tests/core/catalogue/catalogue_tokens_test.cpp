#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "core/catalogue/json_tokens.h"

namespace {

struct TokenCase {
    const char* label;
    const char* document;
    const char* key;
    bool found;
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
                             std::string name;
                             for (const char* p = info.param.label; *p != '\0'; ++p) {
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
    EXPECT_FALSE(tokens.scanTo("SortNo"));
    EXPECT_EQ(tokens.readNumber(), 0);
    EXPECT_EQ(tokens.readText(), "");
}

TEST(TokenReaderScan, MalformedDocumentHasNoTokens) {
    // The well-formed prefix must not leak out as a half list.
    JsonTokens tokens(R"({"FunctionNo": 2, "Data": [{"SortNo": 1, "CustomizeName": "Ho)");
    EXPECT_FALSE(tokens.wellFormed());
    EXPECT_EQ(tokens.size(), 0u);
    EXPECT_TRUE(JsonTokens(R"({"FunctionNo": 2})").wellFormed());
}

}  // namespace
