// The preset store without Qt: names in the image, name to file name, the 117-byte files,
// the folder listing.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

#include "core/presets/presets.h"
#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary tree, root/files/Car, and a patterned image. The preset folder
// sits two levels below root, so a name such as "../x" still lands inside the tree, where a test
// can notice it.
class PresetStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so tmpl must be a writable buffer and holds the
        // real path only after the call.
        std::string tmpl = (fs::temp_directory_path() / "vorn-presets-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        car = root / "files" / "Car";
        fs::create_directories(car);
        // Seven shares no factor with 256, so the values repeat only after 256 bytes and a copy
        // taken from a slightly wrong offset doesn't match. Byte 118, for example, is 118 * 7 + 3
        // = 829, stored as 61.
        for (std::size_t i = 0; i < sizeof image; ++i)
            flashBytes(image)[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    void TearDown() override { fs::remove_all(root); }

    // A file that can't be opened yields an empty string, the same as an empty file, so
    // comparisons here need non-empty expected bytes to prove that the file exists.
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Opening for output cuts an existing file to nothing first. The folder must exist, as a
    // failed open is not reported.
    static void writeBytes(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Reads the image as it is at the time of the call: what a save should have written, or what a
    // load has just put there. The explicit length keeps zero bytes.
    std::string tail() const {
        return {reinterpret_cast<const char*>(flashBytes(image)) + kPresetOffset, kPresetSize};
    }
    // Every path below root, to show that a refused name wrote nothing anywhere.
    std::set<fs::path> tree() const {
        // Dot files are included, so a leftover temporary would show. Only paths are collected:
        // changed contents need a check of their own.
        std::set<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(root)) all.insert(e.path());
        return all;
    }

    fs::path root;
    fs::path car;
    SVorn_Flash image{};
};

// Takes the whole field by length, past any zero, so tests also see the padding and what an
// earlier name left behind.
std::string name50(const SVorn_Flash& f) { return {f.config_name, kNameSize}; }

}  // namespace

// A cut that would fall inside a complete character moves back to its start: in "a" plus a 3-byte
// character, a limit of 3 gives 1 and a limit of 4 gives 4. The sequence "\xe8\xae" lacks its
// third byte, so it is no character and may be cut in the middle.
TEST(PresetNames, Utf8PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t max;
        std::size_t expected;
    };
    const std::string cjk = "\xe8\xae\xbe";        // U+8BBE, 3 bytes
    const std::string emoji = "\xf0\x9f\x9a\x97";  // U+1F697, 4 bytes
    const Case cases[] = {
        {"abc", 50, 3},
        {"abcdef", 4, 4},
        {"a" + cjk + "b", 3, 1},
        {"a" + cjk + "b", 4, 4},
        {"ab" + emoji, 5, 2},
        {"ab" + emoji, 6, 6},
        {"\xc3\xa9\xc3\xa9", 3, 2},
        // Stray bytes count one by one: none of them is held back.
        {"ab\x80\x80\x80", 4, 4},
        {"a\xe8\xae", 2, 2},
        {"", 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8Prefix(c.text, c.max), c.expected) << c.text << " max " << c.max;
    }
}

// The field starts full of 'x' and is reused from name to name, so a setter that failed to zero
// the rest would leave old bytes in the comparison. A name of 50 bytes or more fills the field and
// leaves no closing zero.
TEST(PresetNames, NewStoresTheTextAndZeros) {
    SVorn_Flash f{};
    std::memset(f.config_name, 'x', kNameSize);
    setConfigName(f, "abc");
    EXPECT_EQ(name50(f), std::string("abc") + std::string(47, '\0'));

    setConfigName(f, "abc\r\n");
    EXPECT_EQ(name50(f), std::string("abc\r\n") + std::string(45, '\0'));

    setConfigName(f, std::string(60, 'n'));
    EXPECT_EQ(name50(f), std::string(50, 'n'));

    // 17 three-byte characters are 51 bytes: 16 fit, the 17th is left out whole.
    std::string cjk;
    for (int i = 0; i < 17; ++i) cjk += "\xe8\xae\xbe";
    setConfigName(f, cjk);
    EXPECT_EQ(name50(f), cjk.substr(0, 48) + std::string(2, '\0'));
}

// The carriage return takes one of the 50 bytes, so the name gets at most 49 and the return is
// still stored after a name that had to be cut.
TEST(PresetNames, LoadStoresTheFileNameAndACarriageReturn) {
    SVorn_Flash f{};
    std::memset(f.config_name, 'x', kNameSize);
    setLoadedName(f, "abc");
    EXPECT_EQ(name50(f), std::string("abc\r") + std::string(46, '\0'));

    setLoadedName(f, std::string(60, 'n'));
    EXPECT_EQ(name50(f), std::string(49, 'n') + "\r");

    // 16 x 3 bytes = 48; a 17th character would pass the 49-byte limit.
    std::string cjk;
    for (int i = 0; i < 17; ++i) cjk += "\xe8\xae\xbe";
    setLoadedName(f, cjk);
    EXPECT_EQ(name50(f), cjk.substr(0, 48) + "\r" + std::string(1, '\0'));
}

TEST(PresetNames, ConfigNameEndsAtZeroOrAfterFiftyBytes) {
    SVorn_Flash f{};
    EXPECT_EQ(configName(f), "");
    setConfigName(f, "abc\r\n");
    EXPECT_EQ(configName(f), "abc\r\n");
    std::memset(f.config_name, 'z', kNameSize);
    f.animation = 'q';  // the byte before the field must not leak in
    EXPECT_EQ(configName(f), std::string(50, 'z'));
}

// Carriage returns and line feeds are dropped wherever they stand, and the result is what gets
// judged: "..\r\n" becomes ".." and is refused. Other spaces stay part of the name unless nothing
// else is left. The length limit is 255 bytes, and a backslash is refused like a slash.
TEST(PresetNames, FileNameRules) {
    struct Case {
        std::string name;
        std::optional<std::string> file;
    };
    using std::nullopt;
    const Case cases[] = {
        {"abc", "abc"},
        {"abc\r\n", "abc"},
        {"a\rb\nc\r", "abc"},
        {"Rennen 2 \xe8\xae\xbe", "Rennen 2 \xe8\xae\xbe"},
        {" a ", " a "},
        {"a.b", "a.b"},
        {std::string(255, 'k'), std::string(255, 'k')},
        {"", nullopt},
        {"\r\n", nullopt},
        {" ", nullopt},  // only spaces: as empty as an empty name
        {"   ", nullopt},
        {" \t\r\n ", nullopt},
        {".", nullopt},
        {"..", nullopt},
        {"..\r\n", nullopt},
        {".hidden", nullopt},
        {"../x", nullopt},
        {"a/b", nullopt},
        {"/etc", nullopt},
        {"a\\b", nullopt},
        {std::string("a\0b", 3), nullopt},
        {std::string(256, 'k'), nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presetFileName(c.name), c.file) << '"' << c.name << '"';
    }
}

TEST_F(PresetStoreTest, WriteHoldsTheImageTailAndIsRepeatable) {
    ASSERT_TRUE(writePreset(car, "abc", image));
    EXPECT_EQ(bytesOf(car / "abc"), tail());
    const std::string first = bytesOf(car / "abc");
    ASSERT_TRUE(writePreset(car, "abc", image));
    EXPECT_EQ(bytesOf(car / "abc"), first);
    // No temporary is left behind, and the listing shows the one preset.
    EXPECT_EQ(std::distance(fs::directory_iterator(car), fs::directory_iterator()), 1);
    EXPECT_EQ(listPresets(car), std::vector<std::string>{"abc"});
}

// Written over in place without cutting, the 300-byte file would keep 183 old bytes after the 117
// new ones.
TEST_F(PresetStoreTest, WriteReplacesALongerOrShorterFileWhole) {
    writeBytes(car / "abc", std::string(300, 'o'));
    ASSERT_TRUE(writePreset(car, "abc", image));
    EXPECT_EQ(bytesOf(car / "abc"), tail());
    writeBytes(car / "abc", "short");
    ASSERT_TRUE(writePreset(car, "abc", image));
    EXPECT_EQ(bytesOf(car / "abc"), tail());
}

TEST_F(PresetStoreTest, RefusedNamesTouchNoFileAnywhere) {
    writeBytes(car / "keep", "old");
    // This is the file that "../x" reaches from the car folder. Because it exists, a read or
    // delete that let the name through would succeed and be noticed.
    writeBytes(root / "files" / "x", "outside");
    const std::set<fs::path> before = tree();
    for (const char* name : {"", ".", "..", "../x", "a/b", "..\\x", "/tmp/x", ".x", "\r\n"}) {
        EXPECT_FALSE(writePreset(car, name, image)) << name;
        EXPECT_FALSE(deletePreset(car, name)) << name;
        // A fresh copy for each name shows that a refused read leaves the caller's image as it
        // was.
        SVorn_Flash read = image;
        EXPECT_FALSE(readPreset(car, name, read)) << name;
        EXPECT_EQ(std::memcmp(&read, &image, sizeof image), 0) << name;
    }
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(bytesOf(root / "files" / "x"), "outside");
    EXPECT_EQ(bytesOf(car / "keep"), "old");
}

TEST_F(PresetStoreTest, AnEmptyFolderPathNamesNoFolder) {
    // Before the first entry into the settings page there is no folder: nothing may land
    // in the working directory.
    const fs::path cwd = fs::current_path();
    // With the car folder as working directory, an empty folder path joined with "abc" would
    // create car/abc, which the last check looks for. The working directory belongs to the whole
    // process, so it is set back before TearDown removes the tree.
    fs::current_path(car);
    EXPECT_FALSE(writePreset({}, "abc", image));
    EXPECT_TRUE(listPresets({}).empty());
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(car / "abc"));
}

// One missing level is created, since root/files exists. For root/gone/Car two levels are missing,
// so the save fails and must not leave "gone" behind.
TEST_F(PresetStoreTest, AMissingCarFolderIsCreatedButNotItsParent) {
    const fs::path other = root / "files" / "Other";
    EXPECT_TRUE(listPresets(other).empty());
    ASSERT_TRUE(writePreset(other, "abc", image));
    EXPECT_EQ(bytesOf(other / "abc"), tail());

    const fs::path deep = root / "gone" / "Car";
    EXPECT_FALSE(writePreset(deep, "abc", image));
    EXPECT_FALSE(fs::exists(root / "gone"));
}

// Each act must return false and log exactly one line containing all the listed parts, so a
// failure reported twice fails the test as well.
TEST_F(PresetStoreTest, EveryFailureSaysWhatWasNotDoneAndWhy) {
    struct Case {
        const char* name;
        std::function<bool()> act;
        std::vector<std::string> said;
    };
    const fs::path deep = root / "gone" / "Car";
    const Case cases[] = {
        {"a name that is no file",
         [&] { return writePreset(car, "../x", image); },
         {"\"../x\"", "not saved", car.string()}},
        {"no folder to save in",
         [&] { return writePreset(deep, "abc", image); },
         {deep.string(), "No such file or directory"}},
        {"a preset gone meanwhile",
         [&] { return deletePreset(car, "gone"); },
         {(car / "gone").string(), "not deleted"}},
        {"a preset unreadable",
         [&] {
             SVorn_Flash read = image;
             // An optional converts to bool only explicitly, so std::function<bool()> needs
             // has_value() here.
             return readPreset(car, "gone", read).has_value();
         },
         {(car / "gone").string(), "not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(c.act());
        ASSERT_EQ(log.lines().size(), 1u);
        for (const std::string& part : c.said)
            EXPECT_NE(log.lines()[0].find(part), std::string::npos) << log.lines()[0];
    }
}

TEST_F(PresetStoreTest, ReadFillsTheTailFromWhatTheFileHolds) {
    SVorn_Flash before = image;

    std::string sixty(60, '\0');
    // The bytes run from 200 down to 141, and none equals the image byte it replaces (the first
    // puts 200 over 61), so a byte that was not copied can't go unnoticed.
    for (int i = 0; i < 60; ++i) sixty[i] = static_cast<char>(200 - i);
    writeBytes(car / "sixty", sixty);
    auto n = readPreset(car, "sixty", image);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 60u);
    // 60 bytes from offset 118 end before 178. Everything in front of them and the rest of the
    // tail must keep the old values.
    for (std::size_t i = 0; i < sizeof image; ++i) {
        const std::uint8_t expected =
            i >= 118 && i < 178 ? static_cast<std::uint8_t>(sixty[i - 118]) : flashBytes(before)[i];
        ASSERT_EQ(flashBytes(image)[i], expected) << "byte " << i;
    }

    std::string longer(200, '\0');
    for (int i = 0; i < 200; ++i) longer[i] = static_cast<char>(i);
    writeBytes(car / "long", longer);
    n = readPreset(car, "long", image);
    ASSERT_TRUE(n);
    // The count is what was taken into the image, 117, not the file's 200 bytes.
    EXPECT_EQ(*n, kPresetSize);
    EXPECT_EQ(tail(), longer.substr(0, kPresetSize));
    EXPECT_EQ(image.car, before.car);

    writeBytes(car / "empty", "");
    // The two reads above changed the image, so the reference copy is taken again.
    before = image;
    n = readPreset(car, "empty", image);
    // This asks whether there is a result at all: an empty file is a successful read of 0 bytes,
    // unlike a missing one.
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
}

// Linux lets a folder be opened for reading and fails only at the read itself, so an open that
// works doesn't prove there is a preset.
TEST_F(PresetStoreTest, ReadOfAMissingFileOrAFolderGivesNothing) {
    const SVorn_Flash before = image;
    fs::create_directory(car / "folder");
    EXPECT_FALSE(readPreset(car, "missing", image));
    EXPECT_FALSE(readPreset(car, "folder", image));
    EXPECT_FALSE(readPreset(root / "nowhere", "abc", image));
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
}

TEST_F(PresetStoreTest, DeleteRemovesOnlyThatPlainFile) {
    writeBytes(car / "a", "1");
    writeBytes(car / "b", "2");
    // The folder is left empty on purpose: a general remove call deletes an empty folder too, so
    // only a check for a plain file keeps it.
    fs::create_directory(car / "folder");
    EXPECT_TRUE(deletePreset(car, "a"));
    EXPECT_FALSE(deletePreset(car, "a"));
    EXPECT_FALSE(deletePreset(car, "folder"));
    EXPECT_TRUE(fs::is_directory(car / "folder"));
    EXPECT_EQ(listPresets(car), std::vector<std::string>{"b"});
}

TEST_F(PresetStoreTest, ListingKeepsDirectoryOrderAndSkipsWhatIsNoPreset) {
    for (const char* name : {"zeta", "alpha", "Mitte", "b\xc3\xa9ta", "9", "a b"})
        writeBytes(car / name, "p");
    writeBytes(car / ".abc.Xy12Zq", "temporary of a save");
    writeBytes(car / ".hidden", "h");
    writeBytes(car / "bad\xff", "not UTF-8");
    fs::create_directory(car / "sub");
    fs::create_symlink(root / "files", car / "link");
    writeBytes(root / "target", "t");
    // The target is a plain file, so a listing that followed links would take this one for a
    // preset.
    fs::create_symlink(root / "target", car / "filelink");

    // Directory order depends on the file system, so the expected order is read from the same
    // folder instead of being written down. Sorting the listing would break this test wherever the
    // two orders differ.
    std::vector<std::string> expected;
    DIR* dir = opendir(car.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        static const std::set<std::string> presets{"zeta",        "alpha", "Mitte",
                                                   "b\xc3\xa9ta", "9",     "a b"};
        if (presets.count(name)) expected.push_back(name);
    }
    closedir(dir);
    // Makes sure the comparison below covers all six names and not a shorter list that happens to
    // agree.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(listPresets(car), expected);
}

// An empty folder, a missing one and a path that is a plain file all give an empty list; an
// exception from walking the folder would fail the test.
TEST_F(PresetStoreTest, AnEmptyOrMissingFolderListsNothing) {
    EXPECT_TRUE(listPresets(car).empty());
    EXPECT_TRUE(listPresets(root / "files" / "Missing").empty());
    writeBytes(root / "files" / "plain", "a file, not a folder");
    EXPECT_TRUE(listPresets(root / "files" / "plain").empty());
}
