// The whole firmware update in real time, over the virtual hub link, against a real
// vorn-hub-sim process that starts at release 0x0300; then the full read of the
// configuration from the hub's new application.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/device/cvorn.h"
#include "core/device/firmware.h"
#include "core/device/monitor.h"
#include "hub_model.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

class SimProcess {
  public:
    SimProcess(const fs::path& socket, const char* release) {
        const std::string path = socket.string();
        const char* argv[] = {VORN_HUB_SIM, "--socket", path.c_str(),
                              "--release",  release,    nullptr};
        if (posix_spawn(&pid_, VORN_HUB_SIM, nullptr, nullptr, const_cast<char* const*>(argv),
                        environ) != 0)
            pid_ = -1;
    }
    ~SimProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

void writeImage(const fs::path& file, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::ofstream out(file, std::ios::binary);
    for (std::size_t k = 0; k < size; ++k) out.put(static_cast<char>(random()));
}

// Monitor cycles in real time until the hub has been opened with `release`.
bool findHub(std::int32_t release, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        vorn.ReadInput();
        if (vorn.opened == 1 && vorn.revision == release) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(FirmwareEndToEnd, AnOldHubIsUpdatedInRealTimeAndThenReadInFull) {
    const fs::path dir = fs::temp_directory_path() / ("vorn-fw-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path socket = dir / "hub.sock";
    writeImage(dir / firmware::kBootImageName, 173 * firmware::kPacketSize, 1);
    writeImage(dir / firmware::kAppImageName, firmware::kMaxImageSize, 2);  // the largest

    SimProcess sim(socket, "0x0300");
    for (int k = 0; k < 200 && !fs::exists(socket); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(sim.running()) << "vorn-hub-sim did not start";
    ASSERT_TRUE(fs::exists(socket));

    setenv("VORN_HUB_SOCKET", socket.c_str(), 1);
    setHidTransport(nullptr);  // the default transport now is the virtual hub link
    vorn.reset();
    ASSERT_TRUE(findHub(0x0300, std::chrono::seconds(2)));
    vorn.connected = 0;
    vorn.lost = 0;
    vorn.updating = 1;

    firmware::Transfer transfer(vorn);
    transfer.setImagePaths(dir / firmware::kBootImageName, dir / firmware::kAppImageName);
    const auto start = std::chrono::steady_clock::now();
    const firmware::Result result = transfer.FirmwareUpdate();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result.ok()) << "failure " << int(result.failure);
    EXPECT_EQ(vorn.acked, 1);
    EXPECT_EQ(vorn.updating, 0);
    // Three mode switches: command 4, the pause after the boot stage; the hub comes back at 2.
    EXPECT_GE(took, std::chrono::milliseconds(10000));
    std::printf("update took %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

    // The monitor's part: the link fails on the restarted hub, the search finds 0x0400.
    ASSERT_TRUE(findHub(0x0400, std::chrono::seconds(5)));
    fullReadSequence(vorn);
    const SVorn_Flash expected = HubModel::demoConfig();
    EXPECT_EQ(std::memcmp(&flash, &expected, sizeof flash), 0);

    setHidTransport(nullptr);
    vorn.reset();
    unsetenv("VORN_HUB_SOCKET");
    fs::remove_all(dir);
}

}  // namespace
