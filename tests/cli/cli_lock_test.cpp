// Two vorn-hub programs on one hub at the same time: each command is one exchange, so the
// hub ends up holding one of the two configurations whole, never a mix of both.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "core/device/control_map.h"
#include "core/device/flash.h"

namespace clitest {
namespace {

constexpr int kRounds = 20;

// A valid preset for the car-0 folder; seed makes every field differ between two of them.
std::vector<std::uint8_t> presetOf(const std::string& name, int seed) {
    SVorn_Flash f{};
    std::uint8_t* tail = flashBytes(f) + kPresetOffset;
    for (std::size_t k = 0; k < kPresetSize; ++k)
        tail[k] = static_cast<std::uint8_t>((k * 7 + static_cast<std::size_t>(seed)) % 90);
    f.day_brightness = static_cast<std::uint8_t>(100 + seed);
    f.night_brightness = static_cast<std::uint8_t>(10 + seed);
    for (int led = 0; led < 8; ++led)
        *control::ledRecord(f, led) =
            SLed{static_cast<std::uint16_t>(seed * 40 + led), static_cast<std::uint8_t>(seed * 9),
                 static_cast<std::uint8_t>(seed * 11)};
    std::memset(f.config_name, 0, kNameSize);
    std::memcpy(f.config_name, name.data(), name.size());
    return {tail, tail + kPresetSize};
}

std::string slurpText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The connection of each request the hub logged after the first `skip` log lines.
std::vector<int> requestConnections(const fs::path& log, std::size_t skip) {
    std::vector<int> conns;
    std::istringstream lines(slurpText(log));
    std::string line;
    for (std::size_t n = 0; std::getline(lines, line); ++n) {
        const std::size_t at = line.find(" conn=");
        if (n < skip || line.rfind("request ", 0) != 0 || at == std::string::npos) continue;
        conns.push_back(std::stoi(line.substr(at + 6)));
    }
    return conns;
}

// The simulator logs a request a moment after it handled it: waits until `count` are there.
std::vector<int> awaitRequestConnections(const fs::path& log, std::size_t skip, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<int> conns = requestConnections(log, skip);
    while (conns.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        conns = requestConnections(log, skip);
    }
    return conns;
}

std::size_t lineCount(const fs::path& file) {
    const std::string text = slurpText(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliLock : public CliTest {
  protected:
    // The programs' locks, rules and state in folders of this test's own.
    void SetUp() override {
        CliTest::SetUp();
        const fs::path runtime = dir / "run";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        setEnv("XDG_RUNTIME_DIR", runtime);
        setEnv("XDG_CONFIG_HOME", dir / "config");
        setEnv("XDG_STATE_HOME", dir / "state");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        CliTest::TearDown();
    }

  private:
    void setEnv(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(CliLock, TwoApplyRunsStartedTogetherLeaveOnePresetWhole) {
    startHub();
    writeBytes(presetFile("Touring Coupe", "Dry"), presetOf("Dry", 1));
    writeBytes(presetFile("Touring Coupe", "Wet"), presetOf("Wet", 2));
    // What the hub holds after each one alone.
    std::map<std::string, std::string> alone;
    std::size_t perApply = 0;  // requests of one apply
    for (const char* name : {"Dry", "Wet"}) {
        const std::size_t at = lineCount(log);
        ASSERT_EQ(run({"apply", name}).status, 0);
        perApply = awaitRequestConnections(log, at, 51).size();  // the full read and SetAll
        const fs::path file = dir / (std::string(name) + ".backup");
        ASSERT_EQ(run({"backup", file.string()}).status, 0);
        alone[name] = slurpText(file);
    }
    ASSERT_NE(alone["Dry"], alone["Wet"]);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t before = lineCount(log);
        const int dry = start({"apply", "Dry"}, dir / "dry.out");
        const int wet = start({"apply", "Wet"}, dir / "wet.out");
        ASSERT_EQ(wait(dry), 0) << slurpText(dir / "dry.out.err");
        ASSERT_EQ(wait(wet), 0) << slurpText(dir / "wet.out.err");
        // Both went out whole. (The simulator serves each connection on a thread of its own,
        // so it may handle a program's last requests a moment after the next program's first
        // reads: the order it logs is not the order they were sent in.)
        EXPECT_EQ(awaitRequestConnections(log, before, 2 * perApply).size(), 2 * perApply);

        const fs::path file = dir / "round.backup";
        ASSERT_EQ(run({"backup", file.string()}).status, 0);
        const std::string held = slurpText(file);
        EXPECT_TRUE(held == alone["Dry"] || held == alone["Wet"]) << held;
        if (HasFailure()) break;
    }
}

// A lock that cannot be taken stops the command with its reason: nothing is sent, nothing is
// skipped silently.
TEST_F(CliLock, ALockThatCannotBeTakenIsAnErrorWithItsReason) {
    startHub();
    const fs::path run_dir = dir / "run";
    ASSERT_EQ(run({"show"}).status, 0);  // the lock files exist now
    clearRequests();
    std::string hubLock;
    for (const auto& e : fs::directory_iterator(run_dir))
        if (e.path().filename().string().rfind("hub-", 0) == 0) hubLock = e.path().filename();
    ASSERT_FALSE(hubLock.empty());

    struct Case {
        const char* label;
        std::string file;  // replaced by a FIFO; empty: the folder is opened to others
        const char* why;
    };
    const Case cases[] = {
        {"a FIFO at the hub's lock", hubLock, "is a FIFO"},
        {"a FIFO at the update lock", "firmware-update.lock", "is a FIFO"},
        {"a FIFO at the watcher's lock", "vorn-hub-watch.lock", "is a FIFO"},
        {"a folder others may write to", "", "may be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.file.empty()) {
            ASSERT_EQ(::chmod(run_dir.c_str(), 0777), 0);
        } else {
            fs::remove(run_dir / c.file);
            ASSERT_EQ(::mkfifo((run_dir / c.file).c_str(), 0600), 0);
        }
        const bool watcherOnly = c.file == "vorn-hub-watch.lock";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show"}, {"set", "effect", "2"}, {"list"}, {"flash"}}) {
            if (watcherOnly) break;  // the others do not use it
            SCOPED_TRACE(args[0]);
            const RunResult r = run(args);
            const bool usesIt = c.file.empty() || c.file == "firmware-update.lock" ||
                                (c.file == hubLock && args[0] != "list");
            EXPECT_EQ(r.status, usesIt ? 7 : 0) << r.err;
            if (r.status != 0) {
                EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
            }
        }
        // The watcher refuses to start rather than run beside another one.
        if (c.file.empty() || watcherOnly) {
            const RunResult watch = run({"watch"});
            EXPECT_EQ(watch.status, 7) << watch.err;
            EXPECT_NE(watch.err.find(c.why), std::string::npos) << watch.err;
        }
        EXPECT_TRUE(requests().empty());
        ASSERT_EQ(::chmod(run_dir.c_str(), 0700), 0);
        if (!c.file.empty()) fs::remove(run_dir / c.file);
    }
}

}  // namespace
}  // namespace clitest
