// import and restore against documents no preset or backup file looks like: each is refused
// with exit status 7 and its reason, never a crash, a hang or an unbounded read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "cli_fixture.h"

namespace clitest {
namespace {

struct HostileDocument {
    const char* label;
    // Makes the document at path, or what standard input gives (input, or stdinFile made in
    // place of the fixture's); returns the argument that names it ("-": standard input).
    std::function<std::string(const fs::path& path, const fs::path& stdinFile, std::string& input)>
        make;
    const char* why;  // a part of the refusal
};

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string deepObjects(int levels) {
    std::string text = R"({"format": "vorn-hub-preset", "version": 1, "x": )";
    for (int i = 0; i < levels; ++i) text += R"({"y": )";
    return text + "1" + std::string(static_cast<std::size_t>(levels) + 1, '}');
}

const HostileDocument kDocuments[] = {
    {"80,000 nested arrays",
     [](const fs::path& p, const fs::path&, std::string&) {
         writeText(p, std::string(80000, '[') + std::string(80000, ']'));
         return p.string();
     },
     "nested deeper than 64 levels"},
    {"nested objects",
     [](const fs::path& p, const fs::path&, std::string&) {
         writeText(p, deepObjects(20000));
         return p.string();
     },
     "nested deeper than 64 levels"},
    {"nested arrays on standard input",
     [](const fs::path&, const fs::path&, std::string& input) {
         input = std::string(80000, '[');
         return std::string("-");
     },
     "nested deeper than 64 levels"},
    {"huge file",
     [](const fs::path& p, const fs::path&, std::string&) {
         writeText(p, "{\"format\": \"" + std::string(2 << 20, 'x') + "\"}");
         return p.string();
     },
     "too large"},
    {"huge standard input",
     [](const fs::path&, const fs::path&, std::string& input) {
         input = "{\"format\": \"" + std::string(2 << 20, 'x') + "\"}";
         return std::string("-");
     },
     "standard input is too large"},
    // The read stops at the bound: /dev/zero would fill the memory otherwise.
    {"endless standard input",
     [](const fs::path&, const fs::path& in, std::string&) {
         fs::create_symlink("/dev/zero", in);
         return std::string("-");
     },
     "standard input is too large"},
    {"endless file",
     [](const fs::path& p, const fs::path&, std::string&) {
         fs::create_symlink("/dev/zero", p);
         return p.string();
     },
     "not a file"},
    // Nobody ever writes to it: opening it to read would wait for ever.
    {"FIFO",
     [](const fs::path& p, const fs::path&, std::string&) {
         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
         return p.string();
     },
     "not a file"},
    {"folder",
     [](const fs::path& p, const fs::path&, std::string&) {
         fs::create_directory(p);
         return p.string();
     },
     "not a file"},
};

// The fixture's run() gives vorn-hub the file "stdin" of its folder as standard input (after
// writing the input there): a symbolic link to /dev/zero there is an endless source.
class HostileDocuments : public CliTest, public ::testing::WithParamInterface<HostileDocument> {};

TEST_P(HostileDocuments, AreRefusedByImportAndRestore) {
    const HostileDocument& doc = GetParam();
    for (const char* command : {"import", "restore"}) {
        SCOPED_TRACE(command);
        const fs::path path = dir / "document.json", in = dir / "stdin";
        fs::remove_all(path);
        fs::remove_all(in);
        std::string input;
        const std::string argument = doc.make(path, in, input);
        const RunResult r = run({command, argument}, input);
        EXPECT_EQ(r.status, 7) << r.err;
        EXPECT_NE(r.err.find(doc.why), std::string::npos) << r.err;
        const fs::path presets = dir / "files" / "Touring Coupe";
        EXPECT_TRUE(!fs::exists(presets) || fs::is_empty(presets)) << "nothing stored";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDocuments, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<HostileDocument>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace clitest
