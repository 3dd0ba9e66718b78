/*
 * Two readers, readBoundedFile and readBlock, are run against paths that could make a careless
 * reader hang, read without end or take something that is not a file. Every row of one table is a
 * parameter of both tests: its make function builds the path in a new scratch folder, and the read
 * then runs on a helper thread with a second to finish. The first test compares with the row's own
 * verdict. The second works out the expected count from the path itself, because readBlock accepts
 * a long file and returns its beginning.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "core/base/zfile.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The label also becomes part of the test's name, so labels must still differ once other
// characters have turned into underscores.
struct HostileFile {
    const char* label;
    // Makes the file at path; the limit the reader is given is 16 bytes.
    std::function<void(const fs::path&)> make;
    bool read;  // whether the reader takes it, with its whole content
};

constexpr std::size_t kLimit = 16;

// The limit is inclusive: 16 bytes are taken and 17 are refused whole, not cut.
const HostileFile kHostileFiles[] = {
    {"missing", [](const fs::path&) {}, false},
    {"empty", [](const fs::path& p) { writeBytes(p, ""); }, true},
    {"exactly the limit", [](const fs::path& p) { writeBytes(p, std::string(kLimit, 'x')); }, true},
    {"one byte over", [](const fs::path& p) { writeBytes(p, std::string(kLimit + 1, 'x')); },
     false},
    // A sparse file that claims a great size reads no further than the limit.
    {"sparse and huge",
     [](const fs::path& p) {
         writeBytes(p, "");
         // The file must exist before it can be resized. The shift is done in uintmax_t because 1
         // << 40 does not fit a 32-bit int; the result is a size of 1 TiB with hardly any disk
         // space used.
         fs::resize_file(p, std::uintmax_t{1} << 40);
     },
     false},
    {"a FIFO no one writes", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     false},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
    {"an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
    {"a link to a good file",
     [](const fs::path& p) {
         writeBytes(p.string() + ".real", "abc");
         fs::create_symlink(p.string() + ".real", p);
     },
     true},
    {"unreadable by this user",
     [](const fs::path& p) {
         writeBytes(p, "abc");
         // Root reads a file whatever its mode, so the expected verdict below depends on who runs
         // the tests.
         fs::permissions(p, fs::perms::none);
     },
     geteuid() == 0},
};

class BoundedRead : public testing::TestWithParam<HostileFile> {};

// Each reader runs on a helper so that a reader that blocks fails the test instead of
// holding the run.
template <class Result>
Result withinASecond(std::function<Result()> read) {
    auto future = std::async(std::launch::async, read);
    if (future.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader blocked";
        // The future of std::async waits for its thread when destroyed, so returning from here
        // would hang on the stuck reader. Ending the whole process is the way out, at the cost of
        // the remaining tests.
        std::_Exit(1);
    }
    return future.get();
}

TEST_P(BoundedRead, WholeFileTakesOnlyRegularFilesWithinTheLimit) {
    Scratch dir("vorn-files");
    const fs::path file = dir.path() / "data";
    GetParam().make(file);

    const std::optional<std::string> text =
        withinASecond<std::optional<std::string>>([&] { return readBoundedFile(file, kLimit); });

    EXPECT_EQ(text.has_value(), GetParam().read);
    // is_regular_file follows links, so the link to "abc" is measured too and must give 3 bytes.
    if (text && fs::is_regular_file(file)) {
        EXPECT_EQ(text->size(), fs::file_size(file));
    }
}

TEST_P(BoundedRead, BlockTakesOnlyRegularFiles) {
    Scratch dir("vorn-files");
    const fs::path file = dir.path() / "data";
    GetParam().make(file);
    std::array<char, kLimit> block{};

    const std::size_t n =
        withinASecond<std::size_t>([&] { return readBlock(file, block.data(), block.size()); });

    // A longer regular file gives its first bytes, as the fixed-size readers expect.
    const bool regular = fs::is_regular_file(file) && access(file.c_str(), R_OK) == 0;
    // The 17-byte file and the sparse one both give 16, "abc" gives 3, and a folder, FIFO, device
    // or missing file gives 0.
    const std::size_t expected =
        regular ? std::min<std::uintmax_t>(fs::file_size(file), kLimit) : 0;
    EXPECT_EQ(n, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedRead, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<HostileFile>& info) {
                             // Test names may hold only letters, digits and underscores: "a
                             // folder" becomes "a_folder".
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
