/*
 * Two single-pass scans look over a JSON text before it is parsed: one finds nesting beyond the
 * limit, the other rewrites string content that is not valid Unicode. Neither parses; each tracks
 * just whether it is inside a string, and steps over a backslash together with the character after
 * it, so an escaped quote does not end the string. The helpers test one offset and treat a
 * sequence cut off by the end of the text as malformed.
 */
#include "core/catalogue/json_limits.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    // Past the end reads as 0, which is no continuation byte, so a cut-off sequence fails in cont
    // without a length check.
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const auto cont = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(k) >= low && at(k) <= high;
    };
    const unsigned b = at(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    // The narrowed second byte does the excluding: 80 to 9F after E0 would be overlong, A0 to BF
    // after ED a surrogate. ED must come before the wider E1 to EF test, which would accept it.
    if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b >= 0xE1 && b <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// The code unit of the escape \uXXXX at text[i], or nullopt when it is no such escape.
std::optional<std::uint16_t> unitAt(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
    std::uint16_t unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = text[k];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Four hex digits fill 16 bits exactly, so nothing overflows: 00e9 runs 0, 0, 14, 233.
        unit = static_cast<std::uint16_t>(unit * 16 + digit);
    }
    return unit;
}

bool isHighSurrogate(std::uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::optional<std::size_t> tooDeepAt(std::string_view document) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level 64 passes; the bracket opening level 65 is reported.
            if (++depth > kMaxJsonDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closer from wrapping the unsigned count. Bracket
            // kinds are not matched here.
            --depth;
        }
    }
    return std::nullopt;
}

std::string tooDeepReason() {
    return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

std::optional<std::string> withBadUtf8Marked(std::string_view document) {
    constexpr std::string_view kMark = "\\u0000";
    std::optional<std::string> marked;
    std::size_t copied = 0;  // document[0, copied) is in marked already
    // Copies the untouched bytes since the last mark, then the mark. The buffer is created on
    // first use, so a well-formed document is never copied.
    const auto mark = [&](std::size_t from, std::size_t length) {
        if (!marked) marked.emplace().reserve(document.size() + 16);
        marked->append(document.substr(copied, from - copied));
        marked->append(kMark);
        copied = from + length;
    };
    bool inString = false;
    std::size_t i = 0;
    while (i < document.size()) {
        const char c = document[i];
        if (!inString) {
            inString = c == '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            ++i;
        } else if (c == '\\') {
            const std::optional<std::uint16_t> unit = unitAt(document, i);
            if (!unit) {
                // May step past the end after a final backslash; the tail copy uses copied, not i,
                // so it stays in range.
                i += 2;  // another escape, or one the parser refuses
            } else if (isHighSurrogate(*unit)) {
                const std::optional<std::uint16_t> low = unitAt(document, i + 6);
                if (low && isLowSurrogate(*low)) {
                    i += 12;
                } else {
                    mark(i, 6);
                    i += 6;
                }
            } else if (isLowSurrogate(*unit)) {
                mark(i, 6);
                i += 6;
            } else {
                i += 6;
            }
        } else if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
        } else if (const std::size_t n = utf8Length(document, i); n > 0) {
            i += n;
        } else {
            // One byte at a time, so a closing quote right after a cut sequence is still seen; E2
            // 82 before a quote gives two marks.
            mark(i, 1);
            ++i;
        }
    }
    if (marked) marked->append(document.substr(copied));
    return marked;
}
