// Where data is read and written: portable (files/ beside the program) or installed
// (shipped data under share/, the user's under XDG_DATA_HOME), over a fake prefix.

#include "core/base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets or unsets a variable for one scope and puts the earlier state back at its end. Only the
// pointer to the name is kept, so the name must outlive the object; the tests pass literals.
class EnvVar {
  public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    // Empty when the variable was not set at all, which is restored differently from one set to an
    // empty text.
    std::optional<std::string> old_;
};

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Builds a fake installation with bin/ and, where a test adds it, share/ under one prefix, and a
// home folder beside the prefix.
class Paths : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time apart. Tests within one
        // process reuse the path, so leftovers are removed first.
        root_ = fs::temp_directory_path() / ("vorn-paths-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "prefix/bin");
        fs::create_directories(root_ / "home");
    }
    void TearDown() override {
        // The program folder is state of the whole process and would otherwise carry over into the
        // next test.
        setProgramDir({});
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path bin() const { return root_ / "prefix/bin"; }
    fs::path share() const { return root_ / "prefix/share/vorn-hub-studio"; }

    fs::path root_;
};

// One arrangement of folders and variables with the places expected from it. A files/ folder
// beside the program is all that makes a row portable; userCopy puts a second garage.json into the
// user's folder.
struct Case {
    const char* what;
    bool portable;
    std::optional<std::string> xdgDataHome;  // relative to root_ when it starts with '/'
    bool userCopy;
    const char* userDir;  // expected, relative to root_
    const char* readFrom;
};

TEST_F(Paths, ModeChoosesWhereDataIsReadAndWritten) {
    const Case cases[] = {
        {"portable", true, std::nullopt, false, "prefix/bin/files", "prefix/bin/files"},
        {"portable ignores XDG_DATA_HOME", true, "/xdg", true, "prefix/bin/files",
         "prefix/bin/files"},
        {"installed, default folder", false, std::nullopt, false,
         "home/.local/share/vorn-hub-studio", "prefix/share/vorn-hub-studio/files"},
        {"installed, user copy wins", false, std::nullopt, true,
         "home/.local/share/vorn-hub-studio", "home/.local/share/vorn-hub-studio"},
        {"installed, XDG_DATA_HOME set", false, "/xdg", true, "xdg/vorn-hub-studio",
         "xdg/vorn-hub-studio"},
        {"installed, XDG_DATA_HOME set, no user copy", false, "/xdg", false, "xdg/vorn-hub-studio",
         "prefix/share/vorn-hub-studio/files"},
        {"installed, relative XDG_DATA_HOME is ignored", false, "rel/data", false,
         "home/.local/share/vorn-hub-studio", "prefix/share/vorn-hub-studio/files"},
        {"installed, empty XDG_DATA_HOME is ignored", false, "", true,
         "home/.local/share/vorn-hub-studio", "home/.local/share/vorn-hub-studio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from nothing. A files/ folder left by a portable row would turn the
        // installed rows after it portable.
        fs::remove_all(root_);
        fs::create_directories(bin());
        fs::create_directories(root_ / "home");
        if (c.portable) fs::create_directories(bin() / "files");
        touch((c.portable ? bin() / "files" : share() / "files") / "garage.json");
        std::optional<std::string> xdg = c.xdgDataHome;
        // The leading slash is cut because joining an absolute path would discard root_: "/xdg"
        // becomes root_/xdg. "rel/data" and the empty text are passed on unchanged, as those rows
        // need.
        if (xdg && !xdg->empty() && xdg->front() == '/') xdg = (root_ / xdg->substr(1)).string();
        const EnvVar home("HOME", (root_ / "home").string());
        const EnvVar data("XDG_DATA_HOME", xdg);
        setProgramDir(bin());
        // userFilesDir() depends on the variables and the program folder, so the user's copy can
        // only be placed after all three are set.
        if (c.userCopy) touch(userFilesDir() / "garage.json");

        EXPECT_EQ(dataMode(), c.portable ? DataMode::Portable : DataMode::Installed);
        EXPECT_EQ(userFilesDir(), root_ / c.userDir);
        EXPECT_EQ(filesPath("garage.json"), root_ / c.readFrom / "garage.json");
        EXPECT_EQ(imagesDir(), c.portable ? bin() / "images" : share() / "images");
        // A file in neither place is looked for where it would be written.
        EXPECT_EQ(filesPath("vorn_4.bin"), root_ / c.userDir / "vorn_4.bin");
        // The order is the precedence: the user's folder comes first, so its copy hides the
        // shipped one. In portable mode both are the same folder and it is listed once.
        const auto dirs = filesSearchDirs();
        ASSERT_EQ(dirs.size(), c.portable ? 1u : 2u);
        EXPECT_EQ(dirs.front(), root_ / c.userDir);
        if (!c.portable) {
            EXPECT_EQ(dirs.back(), share() / "files");
        }
    }
}

TEST_F(Paths, UserFolderIsMadeOnFirstNeedAndNeverBesideAnInstalledProgram) {
    touch(share() / "files/garage.json");
    const EnvVar home("HOME", (root_ / "home").string());
    const EnvVar data("XDG_DATA_HOME", std::nullopt);
    setProgramDir(bin());
    // Asking for the path must not create it; only makeUserFilesDir() does that.
    EXPECT_FALSE(fs::exists(userFilesDir()));
    // The result is an error code, which counts as false when there was no error, so this expects
    // success.
    EXPECT_FALSE(makeUserFilesDir());
    EXPECT_TRUE(fs::is_directory(root_ / "home/.local/share/vorn-hub-studio"));
    EXPECT_FALSE(makeUserFilesDir());  // there already
    EXPECT_FALSE(fs::exists(bin() / "files"));

    // A home that cannot take it: the reason comes back.
    fs::remove_all(root_ / "home/.local");
    // Without the write bit the home can be entered but .local cannot be made in it. Root is not
    // held back by mode bits, hence the condition below.
    fs::permissions(root_ / "home", fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) {
        EXPECT_EQ(makeUserFilesDir(), std::errc::permission_denied);
    }
    fs::permissions(root_ / "home", fs::perms::owner_all);
}

TEST_F(Paths, MissingRunTimeFoldersAreNamed) {
    const EnvVar home("HOME", (root_ / "home").string());
    setProgramDir(bin());
    // Copied without its folders: nothing beside it, nothing under share/.
    const std::string problem = runTimeFoldersProblem();
    EXPECT_NE(problem.find((share() / "images").string() + ", is missing"), std::string::npos)
        << problem;
    EXPECT_NE(problem.find((share() / "files").string() + ", is missing"), std::string::npos);
    // The message also says where the program is, so the user can see which copy lacks its
    // folders.
    EXPECT_NE(problem.find(bin().string()), std::string::npos);

    fs::create_directories(share() / "images");
    touch(share() / "files/garage.json");
    // An empty text means that nothing is missing.
    EXPECT_EQ(runTimeFoldersProblem(), "");

    // Portable with files/ but without images/.
    fs::create_directories(bin() / "files");
    const std::string portable = runTimeFoldersProblem();
    EXPECT_NE(portable.find((bin() / "images").string() + ", is missing"), std::string::npos)
        << portable;
    touch(bin() / "images");  // a file where the folder should be
    EXPECT_NE(runTimeFoldersProblem().find("is not a folder"), std::string::npos);
}

}  // namespace
