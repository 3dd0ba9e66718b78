// The state file format: what is written reads back, and every way a file can be wrong
// reads as Bad (never as a payload) without blocking, following a link or changing it.

#include "core/base/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// Kind of the test files: tag TEST, version 3, payload of 40 bytes. With the 16-byte header a
// whole file is 56 bytes, the size named in the reasons below.
constexpr statefile::Kind kKind{{'T', 'E', 'S', 'T'}, 3, 40};

// A file that is missing or can't be opened gives an empty string, so callers compare against
// bytes that aren't empty.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the bytes
// are in the file before the next read.
void putBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this must be a writable array, not a pointer
        // to a literal.
        char tmpl[] = "/tmp/vorn-state-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The values run 1, 8, 15 and so on, wrapping at 256 (i = 37 gives 260, stored as 4). As 7
        // and 256 share no factor, all 40 bytes differ, and a shifted or swapped byte shows.
        for (int i = 0; i < 40; ++i) payload += static_cast<char>(7 * i + 1);
    }
    void TearDown() override { fs::remove_all(root); }

    // Leaves the file at root / "good" as well as returning its bytes; the link tests point at
    // that file. EXPECT is used because an ASSERT can't return from a function with a result.
    std::string goodFile() {
        std::string error;
        const fs::path p = root / "good";
        EXPECT_TRUE(statefile::write(p, kKind, payload.data(), payload.size(), error)) << error;
        return fileBytes(p);
    }

    fs::path root;
    std::string payload;
};

TEST_F(StateFileTest, WhatIsWrittenReadsBackInAFreshPrivateFolder) {
    // Neither "a" nor "b" exists yet, so write has to make both levels, each open to its owner
    // alone.
    const fs::path file = root / "a" / "b" / "kept";
    std::string error;
    ASSERT_TRUE(statefile::write(file, kKind, payload.data(), payload.size(), error)) << error;
    const statefile::ReadResult r = statefile::read(file, kKind);
    EXPECT_EQ(r.status, statefile::Status::Ok) << r.reason;
    EXPECT_EQ(r.payload, payload);
    EXPECT_EQ(fileBytes(file).size(), statefile::kHeaderSize + payload.size());
    EXPECT_EQ(fs::status(root / "a").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(root / "a" / "b").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Nothing left over beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "a" / "b"), fs::directory_iterator()), 1);
    EXPECT_EQ(statefile::read(root / "none", kKind).status, statefile::Status::Missing);
    // The standard check value of CRC-32. Another polynomial or bit order would still read back
    // its own files, but fail here.
    EXPECT_EQ(statefile::crc32("123456789", 9), 0xCBF43926U);
}

TEST_F(StateFileTest, EveryWrongFileReadsAsBadAndStaysAsItWas) {
    const std::string good = goodFile();
    std::string bent = good;
    // One bit of payload byte 5 flips while the header stays right, so just the checksum can tell.
    bent[statefile::kHeaderSize + 5] ^= 0x40;
    std::string sumBent = good;
    // The checksum starts at offset 12; here the payload is whole and the stored sum is wrong.
    sumBent[12] ^= 0x01;
    std::string longer = good;
    // The length field starts at offset 8, low byte first. The file itself stays 56 bytes long, so
    // it passes the size check and the field is what gets refused.
    longer[8] = 41;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The inner lambda keeps its own copy of the bytes, because it runs in the loop below, after
    // this call has returned.
    const auto bytes = [](std::string b) { return [b](const fs::path& p) { putBytes(p, b); }; };
    // The size is judged before the content, so the cases about tag, version, length and checksum
    // keep all 56 bytes. The FIFO has no writer: a plain blocking open would hang the test there.
    const Case cases[] = {
        {"empty", bytes(""), "empty"},
        {"truncated", bytes(good.substr(0, 30)), "30 bytes, not 56"},
        {"header only", bytes(good.substr(0, statefile::kHeaderSize)), "16 bytes, not 56"},
        {"one byte longer", bytes(good + "x"), "longer than 56 bytes"},
        {"right-sized zeros", bytes(std::string(good.size(), '\0')), "not a file of this kind"},
        {"right-sized garbage", bytes(std::string(good.size(), '\xA5')), "not a file of this kind"},
        {"another kind", bytes("ELSE" + good.substr(4)), "not a file of this kind"},
        {"another version", bytes(good.substr(0, 4) + '\4' + good.substr(5)), "version 4, not 3"},
        {"another length", bytes(longer), "a length of 41, not 40"},
        {"a payload byte changed", bytes(bent), "its checksum does not match"},
        {"the checksum changed", bytes(sumBent), "its checksum does not match"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
        {"a link to a good file",
         [this](const fs::path& p) { fs::create_symlink(root / "good", p); }, "a symbolic link"},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink("/nonexistent/x", p); },
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = root / "kept";
        fs::remove_all(p);
        c.make(p);
        // symlink_status looks at the link itself; status would follow it and fail to show a link
        // replaced by a file.
        const fs::file_type type = fs::symlink_status(p).type();
        const statefile::ReadResult r = statefile::read(p, kKind);
        EXPECT_EQ(r.status, statefile::Status::Bad);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.payload.empty());
        EXPECT_EQ(fs::symlink_status(p).type(), type) << "reading changes nothing";
        // remove_all takes away a link without its target, so "good" is still there for the check
        // after the loop.
        fs::remove_all(p);
    }
    EXPECT_EQ(fileBytes(root / "good"), good) << "a link's target is left alone";
}

TEST_F(StateFileTest, SettingAsideKeepsEachBadFileUnderItsOwnName) {
    const fs::path p = root / "kept";
    std::set<fs::path> aside;
    // Three rounds run well within a second, so a name built from the time in seconds alone would
    // repeat.
    for (int n = 0; n < 3; ++n) {
        putBytes(p, "bad " + std::to_string(n));
        const fs::path moved = statefile::setAside(p, "damaged");
        ASSERT_FALSE(moved.empty());
        EXPECT_EQ(moved.parent_path(), root);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(moved.filename().string().rfind("kept.bad-", 0), 0u) << moved;
        EXPECT_EQ(fileBytes(moved), "bad " + std::to_string(n));
        EXPECT_FALSE(fs::exists(p));
        aside.insert(moved);
    }
    EXPECT_EQ(aside.size(), 3u) << "within one second too";
    // A link is moved itself, its target stays where it is.
    const std::string good = goodFile();
    // The path is free again, since each round moved its file away.
    fs::create_symlink(root / "good", p);
    const fs::path moved = statefile::setAside(p, "a symbolic link");
    EXPECT_TRUE(fs::is_symlink(moved));
    EXPECT_EQ(fileBytes(root / "good"), good);
}

TEST_F(StateFileTest, AWriteThatCannotFinishLeavesThePathAsItWas) {
    std::string error;
    // A folder in the file's place.
    fs::create_directories(root / "kept" / "inside");
    // A file can't be renamed over a folder, so the write gets as far as its last step and has a
    // temporary file to clean up.
    EXPECT_FALSE(statefile::write(root / "kept", kKind, payload.data(), payload.size(), error));
    EXPECT_NE(error.find("renaming"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(root / "kept" / "inside"));
    // A file in the folder's place.
    putBytes(root / "file", "x");
    // The parent is a regular file, so no folder can be made there and the write fails before any
    // renaming.
    EXPECT_FALSE(
        statefile::write(root / "file" / "kept", kKind, payload.data(), payload.size(), error));
    EXPECT_EQ(fileBytes(root / "file"), "x");
    // A payload of the wrong length is never written.
    EXPECT_FALSE(statefile::write(root / "short", kKind, payload.data(), 39, error));
    // The kind asks for 40 bytes and 39 were offered; the refusal must come before anything
    // appears under the name.
    EXPECT_FALSE(fs::exists(root / "short"));
    // No temporary file stays behind.
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

}  // namespace
