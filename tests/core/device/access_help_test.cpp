// The advice for a hub this user may not open fits the install: a rule in place asks for a
// replug and shows how to check the node; no rule names the install commands with the rule
// as this tree has it.

#include "core/device/access_help.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
    Folders() {
        fs::create_directories(root / "rules.d");
        fs::create_directories(root / "src/packaging");
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "KERNEL==\"hidraw*\"\n"; }
    Scratch scratch{"vorn-access"};
    const fs::path root = scratch.path();
};

TEST(AccessHelp, AnInstalledRuleAsksForAReplugAndHowToCheckTheNode) {
    Folders f;
    Folders::touch(f.root / "rules.d/70-vorn-hub.rules");
    Folders::touch(f.root / "src/packaging/70-vorn-hub.rules");
    const AccessHelp help = accessHelp("/dev/hidraw3", {f.root / "missing", f.root / "rules.d"},
                                       f.root / "src/packaging/70-vorn-hub.rules");
    ASSERT_EQ(help.commands.size(), 1u);
    EXPECT_EQ(help.commands[0], "getfacl /dev/hidraw3");
    EXPECT_NE(help.action.find("again"), std::string::npos);
    EXPECT_NE(help.sentence.find("'getfacl /dev/hidraw3'"), std::string::npos);
    EXPECT_EQ(help.sentence.find("packaging"), std::string::npos) << "no source-tree path";
}

TEST(AccessHelp, WithoutTheRuleTheCommandsNameThisTreesRule) {
    Folders f;
    const fs::path source = f.root / "src/packaging/70-vorn-hub.rules";
    Folders::touch(source);
    const AccessHelp help = accessHelp("/dev/hidraw3", {f.root / "rules.d"}, source);
    ASSERT_EQ(help.commands.size(), 2u);
    EXPECT_EQ(help.commands[0],
              "sudo install -m 644 " + source.string() + " /usr/lib/udev/rules.d/");
    EXPECT_EQ(help.commands[1], "sudo udevadm control --reload && sudo udevadm trigger");
    for (const std::string& c : help.commands)
        EXPECT_NE(help.sentence.find("'" + c + "'"), std::string::npos) << help.sentence;
}

TEST(AccessHelp, WithoutTheRuleAnywhereTheRuleIsNamedWithoutAPathThatIsNotThere) {
    Folders f;
    const AccessHelp help =
        accessHelp("", {f.root / "rules.d"}, f.root / "src/packaging/70-vorn-hub.rules");
    ASSERT_FALSE(help.commands.empty());
    EXPECT_EQ(help.commands[0], "sudo install -m 644 70-vorn-hub.rules /usr/lib/udev/rules.d/");
}

}  // namespace
