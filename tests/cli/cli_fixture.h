#pragma once
// A real vorn-hub-sim process and the real vorn-hub program, each test in a fresh folder:
// vorn-hub is copied there beside a files/ folder holding the catalogue, so its presets
// land in that folder and nowhere else.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/device/hid_data.h"

namespace clitest {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class SimProcess {
  public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { stop(); }
    // Starts vorn-hub-sim --trace with extra arguments; false when it does not come up.
    bool start(const fs::path& socket, const fs::path& log, const std::vector<std::string>& extra);
    void stop();
    void signal(int sig);

  private:
    int pid_ = -1;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the hub; the test's hub configuration file (--state) when state is given.
    void startHub(const std::vector<std::string>& extra = {});
    // Runs vorn-hub ARGS with VORN_HUB_SOCKET set, standard input from input, standard output
    // to the file output (or to out).
    RunResult run(const std::vector<std::string>& args, const std::string& input = {},
                  const fs::path& output = {});
    // Runs vorn-hub ARGS on a terminal of its own (a pseudo-terminal as its standard input,
    // output and error): everything it wrote there is in out. Once out holds `prompt`,
    // `answer` is typed.
    RunResult runOnTerminal(const std::vector<std::string>& args, const std::string& prompt = {},
                            const std::string& answer = {});
    // Runs vorn-hub ARGS as a user other than the socket's owner (nobody, through setpriv,
    // when the test runs as root).
    RunResult runAsOtherUser(const std::vector<std::string>& args);
    // Starts vorn-hub ARGS without waiting, standard output to out; returns its pid.
    int start(const std::vector<std::string>& args, const fs::path& out);
    // Waits for a started vorn-hub and returns its exit status.
    static int wait(int pid);

    // Every request the hub logged, in order, once at least `atLeast` have arrived and no
    // more came for a moment.
    std::vector<HidData_t> requests(std::size_t atLeast = 0);
    // The requests logged so far, without waiting.
    std::vector<HidData_t> requestsNow();
    void clearRequests();

    fs::path presetFile(const std::string& car, const std::string& name) const {
        return dir / "files" / car / name;
    }

    fs::path dir;
    fs::path socket;
    fs::path log;
    SimProcess sim;

  private:
    std::size_t seen_ = 0;  // log lines before the last clearRequests
};

std::vector<std::uint8_t> readBytes(const fs::path& file);
void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes);

// The persistent request record as the hub sees it: each request sets only its fields.
class Composer {
  public:
    HidData_t read(std::uint8_t command);
    HidData_t write(std::uint8_t command, int index, const std::vector<std::uint8_t>& data);
    HidData_t record{};
};

std::string describe(const HidData_t& r);

}  // namespace clitest
