// Raw block files: a replacement that fails leaves the old file whole and says which step
// failed and why; a file that exists but cannot be read says why too.

#include "core/base/zfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

class Zfile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vorn-zfile-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Everything in the folder, the hidden temporaries included.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(Zfile, AReplacementTakesTheNewBytesAndLeavesNothingElse) {
    LogCapture log;
    ASSERT_TRUE(replaceFile(dir / "slots", "old", 3));
    ASSERT_TRUE(replaceFile(dir / "slots", "newer", 5));
    EXPECT_EQ(contents(dir / "slots"), "newer");
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Zfile, AFailedReplacementKeepsTheOldFileAndLogsItsStepAndReason) {
    struct Case {
        const char* name;
        fs::path target;
        const char* step;
        const char* reason;
    };
    fs::create_directories(dir / "a folder");
    const Case cases[] = {
        {"no such folder", dir / "missing" / "slots", "creating the temporary file",
         "No such file or directory"},
        {"a folder in the way", dir / "a folder", "renaming", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::size_t before = entries();
        EXPECT_FALSE(replaceFile(c.target, "bytes", 5));
        EXPECT_EQ(entries(), before);  // no temporary left behind
        const auto lines = log.matching({c.target.string(), c.step, c.reason});
        EXPECT_EQ(lines.size(), 1u) << (log.lines().empty() ? "" : log.lines().front());
    }
    EXPECT_TRUE(fs::is_directory(dir / "a folder"));
}

TEST_F(Zfile, ReadingSaysWhyOnlyWhenAFileIsThereButUnreadable) {
    char buffer[8] = {};
    {
        LogCapture log;  // info: a file not made yet is no event
        EXPECT_EQ(readBlock(dir / "none", buffer, sizeof buffer), 0u);
        EXPECT_TRUE(log.lines().empty());
    }
    LogCapture log;
    EXPECT_EQ(readBlock(dir, buffer, sizeof buffer), 0u);  // a folder opens, but cannot be read
    EXPECT_EQ(log.matching({dir.string(), "Is a directory"}).size(), 1u);
}

}  // namespace
