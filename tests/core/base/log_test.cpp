// The log keeps one event on one line, whatever the text it quotes.

#include "core/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each quoted text goes through one log call and must come back as one line, with line breaks and
// other control bytes spelled out as escapes.
TEST(Log, ControlCharactersOfQuotedTextAreWrittenOut) {
    struct Case {
        std::string quoted;
        std::string shown;
    };
    const Case cases[] = {
        {"acs.exe", "acs.exe"},
        {"game\n2026-12-20 12:00:00.000 info: watch: forged",
         "game\\n2026-12-20 12:00:00.000 info: watch: forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"del\x7f", "del\\x7f"},
        {"Rennen \xe8\xae\xbe", "Rennen \xe8\xae\xbe"},  // UTF-8 stays as it is
    };
    std::vector<std::string> lines;
    vlog::setLevel(vlog::Level::Info);
    vlog::setSink([&lines](const std::string& line) { lines.push_back(line); });
    for (const Case& c : cases) vlog::info("watch: %s started", c.quoted.c_str());
    // The sink holds a reference to the local vector, so it is taken out before the test can
    // return.
    vlog::setSink({});
    vlog::setLevel(vlog::Level::Off);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string& line = lines[k];
        // The first line break found must be the last character, which rules out both a second
        // line and a missing end.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, ended once";
        // Only the end of the line is compared; whatever stands before the level is left open.
        const std::string tail = "info: watch: " + cases[k].shown + " started\n";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
}

}  // namespace
