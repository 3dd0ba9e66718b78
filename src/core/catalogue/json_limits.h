#pragma once
// Checks made on a JSON document before the JSON library sees it. The library's parser and
// writer recurse once per level of nesting, so a deep enough document (a file of 100,000
// '[') would overflow the stack; one byte scan refuses it first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// No document this program reads nests deeper than a handful of levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The byte offset of the first '[' or '{' (outside strings) that opens a level deeper than
// kMaxJsonDepth; nullopt when none does. Nothing else of the document is checked.
std::optional<std::size_t> tooDeepAt(std::string_view document);

// The reason to give for such a document: "nested deeper than 64 levels".
std::string tooDeepReason();

// A copy of document in which each piece of a string that is not well-formed UTF-8 (a
// stray byte, a cut or overlong sequence, a lone surrogate escape) is replaced by the escape
// \u0000, so the library takes the rest and the string shows it held what no text can;
// nullopt when every string is well-formed. Bytes outside strings are left for the parser.
std::optional<std::string> withBadUtf8Marked(std::string_view document);
