// Private folders and the files in them, against what another user or a mistake can plant:
// folders of someone else, open to others or replaced by links, and FIFOs, links and folders
// in place of files. Nothing planted is followed, blocked on or truncated.

#include "core/base/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// Any user other than the one running would do, and chown does not need the account to exist.
constexpr uid_t kNobody = 65534;

// Uses lstat so that a link is looked at itself and not its target. The mask drops the file type
// but keeps the sticky, setuid and setgid bits, so 01777 stays distinct from 0777.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Reads by plain means and follows links, independently of the functions under test. A missing
// file reads as empty.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of another user: as root, one given to nobody; otherwise one of root's.
fs::path foreignFolder(const Scratch& scratch) {
    // Only root may give a folder away, so other users borrow one that already belongs to root.
    if (::geteuid() != 0) return "/usr";
    const fs::path dir = scratch.path() / "theirs";
    fs::create_directory(dir);
    // With mode 0700 the owner is the only thing wrong with this folder, so the refusal cannot
    // come from its permissions.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    return dir;
}

// Parents that had to be created get 0700 as well, not just the last folder. A trailing slash must
// not change the outcome.
TEST(PrivateDir, AMissingFolderIsMadeWithItsParentsForThisUserAlone) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "state" / "vorn-hub";
    EXPECT_EQ(ensurePrivateDir(dir), "");
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir.parent_path()), 0700u);
    EXPECT_EQ(ensurePrivateDir(dir), "");  // and an existing one serves again
    EXPECT_EQ(ensurePrivateDir(dir.string() + "/"), "");
}

// Read access for others is simply taken away: 0755 becomes 0700. Write access is refused instead,
// as the folders of mode 0770 and 01777 below show, because others may already have put something
// there.
TEST(PrivateDir, AFolderOthersMayOnlyReadIsMadePrivate) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "old";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(ensurePrivateDir(dir), "");
    EXPECT_EQ(modeOf(dir), 0700u);
}

struct BadFolder {
    const char* label;
    std::function<fs::path(const Scratch&)> make;
    const char* why;  // a part of the reason given
};

// Each function builds one unsuitable path in the scratch folder and returns it.
const BadFolder kBadFolders[] = {
    {"another user's", foreignFolder, "belongs to user"},
    {"writable by the group",
     [](const Scratch& s) {
         const fs::path dir = s.path() / "group";
         fs::create_directory(dir);
         // The mode is set explicitly because the one given at creation is cut by the umask.
         fs::permissions(dir, fs::perms(0770), fs::perm_options::replace);
         return dir;
     },
     "may be written by other users (mode 0770)"},
    {"writable by all, sticky",
     [](const Scratch& s) {
         const fs::path dir = s.path() / "all";
         fs::create_directory(dir);
         // The sticky bit only limits who may delete or rename entries. Others could still create
         // files here, so it does not make the folder acceptable.
         fs::permissions(dir, fs::perms(01777), fs::perm_options::replace);
         return dir;
     },
     "mode 1777"},
    {"a symbolic link to a private folder",
     [](const Scratch& s) {
         const fs::path real = s.path() / "real";
         fs::create_directory(real);
         // The target would pass on its own, so a refusal can only be due to the link.
         fs::permissions(real, fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(real, s.path() / "link");
         return s.path() / "link";
     },
     "is a symbolic link"},
    {"a dangling symbolic link",
     [](const Scratch& s) {
         fs::create_directory_symlink(s.path() / "nowhere", s.path() / "dangling");
         return s.path() / "dangling";
     },
     "is a symbolic link"},
    {"a file",
     [](const Scratch& s) {
         writeText(s.path() / "plain", "x");
         return s.path() / "plain";
     },
     "is not a folder"},
    {"under a file",
     [](const Scratch& s) {
         // A path that goes through a regular file cannot be created, which tests the failure of
         // making a folder and not of checking one.
         writeText(s.path() / "plain", "x");
         return s.path() / "plain" / "sub";
     },
     "cannot be made"},
};

TEST(PrivateDir, AFolderThatIsNotThisUsersAloneIsRefusedWithItsReason) {
    for (const BadFolder& c : kBadFolders) {
        SCOPED_TRACE(c.label);
        Scratch scratch("vorn-private");
        const fs::path dir = c.make(scratch);
        // Links and missing paths are recorded as 0, meaning there is no mode to compare later.
        // The link test comes first because exists() follows links.
        const mode_t before = fs::is_symlink(dir) || !fs::exists(dir) ? 0 : modeOf(dir);
        const std::string why = ensurePrivateDir(dir);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_NE(why.find(dir.string()), std::string::npos) << why;
        if (before != 0) {
            EXPECT_EQ(modeOf(dir), before);  // left as it was
        }
        // Nothing is made or opened in it.
        const PrivateFile file = openPrivateFile(dir, "x.lock", O_RDWR | O_CREAT);
        EXPECT_FALSE(file.valid());
        // Opening a file applies the same check to the folder and passes its reason on unchanged,
        // even with O_CREAT.
        EXPECT_EQ(file.error(), why);
        EXPECT_FALSE(replacePrivateFile(dir, "x.state", "ab", 2));
    }
}

// Puts something other than a regular file at the name about to be opened. The victim lies outside
// the private folder and shows whether a link was followed.
struct PlantedFile {
    const char* label;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
    int error;
};

// A link gives ELOOP whether or not its target exists; other things that are not regular files
// give EINVAL.
const PlantedFile kPlantedFiles[] = {
    {"a FIFO",
     [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, EINVAL},
    {"a symbolic link to another file",
     [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }, ELOOP},
    {"a dangling symbolic link",
     [](const fs::path& at, const fs::path& victim) {
         // An open with O_CREAT that followed this link would create the missing target outside
         // the folder.
         fs::create_symlink(victim.string() + ".none", at);
     },
     ELOOP},
    {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, EINVAL},
};

TEST(PrivateFile, PlantedThingsAreNeitherFollowedNorBlockedOnNorTruncated) {
    // Each way of opening has its own danger: a plain open for reading or writing waits on a FIFO
    // for the other end, O_CREAT can make a link's target, and O_TRUNC can empty it.
    const int modes[] = {O_RDONLY, O_RDWR | O_CREAT, O_WRONLY | O_CREAT | O_TRUNC};
    for (const PlantedFile& c : kPlantedFiles) {
        for (const int flags : modes) {
            SCOPED_TRACE(std::string(c.label) + ", flags " + std::to_string(flags));
            // A new folder for each pairing, so that one attempt cannot affect the next.
            Scratch scratch("vorn-private");
            const fs::path dir = scratch.path() / "private";
            ASSERT_EQ(ensurePrivateDir(dir), "");
            const fs::path victim = scratch.path() / "victim.txt";
            writeText(victim, "keep me");
            c.plant(dir / "hub.lock", victim);
            const PrivateFile file = openPrivateFile(dir, "hub.lock", flags);
            EXPECT_FALSE(file.valid());
            EXPECT_EQ(file.errorNumber(), c.error) << file.error();
            EXPECT_NE(file.error().find((dir / "hub.lock").string()), std::string::npos)
                << file.error();
            EXPECT_EQ(contentOf(victim), "keep me");
            std::string why;
            // The reading function is held to the same rule as the open, with a limit well above
            // the victim's 7 bytes so that length is not the reason for failing.
            EXPECT_FALSE(readPrivateFile(dir, "hub.lock", 64, &why));
            EXPECT_EQ(contentOf(victim), "keep me");
        }
    }
}

TEST(PrivateFile, ARegularFileOpensForBlockingUseAndTruncatesOnlyWhenAsked) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "private";
    {
        PrivateFile made = openPrivateFile(dir, "state", O_RDWR | O_CREAT);  // folder made too
        ASSERT_TRUE(made.valid()) << made.error();
        // The descriptor comes back without O_NONBLOCK, so later reads and writes wait as usual,
        // and with close-on-exec, so programs started later do not inherit it.
        EXPECT_EQ(::fcntl(made.fd(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(made.fd(), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(::write(made.fd(), "abc", 3), 3);
    }
    EXPECT_EQ(modeOf(dir / "state"), 0600u);
    // A limit equal to the length is enough: 3 bytes with a limit of 3.
    EXPECT_EQ(*readPrivateFile(dir, "state", 3), "abc");
    // Opening for writing without O_TRUNC must leave the content alone; the same open with it
    // empties the file.
    EXPECT_EQ(openPrivateFile(dir, "state", O_RDWR).valid(), true);
    EXPECT_EQ(contentOf(dir / "state"), "abc");
    EXPECT_TRUE(openPrivateFile(dir, "state", O_RDWR | O_TRUNC).valid());
    EXPECT_EQ(contentOf(dir / "state"), "");
}

TEST(PrivateFile, AMissingFileOrFolderIsMissingAndNothingIsMadeWithoutCreate) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "private";
    // The folder itself is absent here. Without O_CREAT that counts as a missing file, and the
    // folder is not made on the way.
    PrivateFile none = openPrivateFile(dir, "state", O_RDONLY);
    EXPECT_TRUE(none.missing()) << none.error();
    EXPECT_FALSE(fs::exists(dir));
    ASSERT_EQ(ensurePrivateDir(dir), "");
    none = openPrivateFile(dir, "state", O_RDWR);
    EXPECT_TRUE(none.missing()) << none.error();
    // The flag lets a caller tell a file that is not there from one that could not be read. The
    // reason may be left out with a null pointer.
    bool missing = false;
    EXPECT_FALSE(readPrivateFile(dir, "state", 8, nullptr, &missing));
    EXPECT_TRUE(missing);
}

TEST(PrivateFile, NamesThatLeaveTheFolderAreRefused) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "private";
    ASSERT_EQ(ensurePrivateDir(dir), "");
    // A name must be a single component. "a/b" would stay inside the folder but is refused like
    // the ones that lead out of it or name the folder itself.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openPrivateFile(dir, name, O_RDWR | O_CREAT).errorNumber(), EINVAL);
        EXPECT_FALSE(replacePrivateFile(dir, name, "x", 1));
    }
    // This is where "../escape" would have landed, one level above the private folder.
    EXPECT_FALSE(fs::exists(scratch.path() / "escape"));
}

TEST(PrivateFile, AReadIsBoundedAndAReplaceIsWholeOrNothing) {
    Scratch scratch("vorn-private");
    const fs::path dir = scratch.path() / "private";
    std::string why;
    // The folder does not exist yet; replacing a file makes it, as opening with O_CREAT does.
    ASSERT_TRUE(replacePrivateFile(dir, "state", "12345678", 8, &why)) << why;
    EXPECT_EQ(*readPrivateFile(dir, "state", 8), "12345678");
    // Eight bytes against a limit of 7 fail with a reason instead of giving the first 7.
    EXPECT_FALSE(readPrivateFile(dir, "state", 7, &why));
    EXPECT_NE(why.find("longer than 7 bytes"), std::string::npos) << why;

    // A link planted at the name is replaced, never written through.
    const fs::path victim = scratch.path() / "victim.txt";
    writeText(victim, "keep me");
    fs::remove(dir / "state");
    fs::create_symlink(victim, dir / "state");
    ASSERT_TRUE(replacePrivateFile(dir, "state", "new", 3, &why)) << why;
    EXPECT_EQ(contentOf(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "state"));
    EXPECT_EQ(*readPrivateFile(dir, "state", 8), "new");

    // A folder at the name stays, and no temporary file is left.
    fs::remove(dir / "state");
    fs::create_directory(dir / "state");
    EXPECT_FALSE(replacePrivateFile(dir, "state", "new", 3, &why));
    EXPECT_NE(why.find((dir / "state").string()), std::string::npos) << why;
    // Only the folder named "state" may be left. A forgotten temporary file would make the count
    // 2.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
