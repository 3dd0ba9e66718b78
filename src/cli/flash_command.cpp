// flash: the firmware update with the window's checks, bounds and failure texts.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/hub_session.h"
#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"

namespace cli {

namespace {

using firmware::Failure;

int statusOf(const firmware::Result& r) {
    switch (r.failure) {
        case Failure::None:
            return kExitOk;
        case Failure::ImageMissing:
        case Failure::ImageUnreadable:
        case Failure::ImageTooLarge:
        case Failure::SampleImage:
        case Failure::UpdateLockFailed:
            return kExitFile;
        case Failure::NoHub:
            return kExitNoHub;
        case Failure::OtherProgramUpdating:
            return kExitBusy;
        default:
            return kExitHubError;
    }
}

// A bar that redraws in place on a terminal; otherwise a plain line every tenth.
class ProgressView {
  public:
    explicit ProgressView(bool terminal) : terminal_(terminal) {}

    void show(std::uint32_t packet, std::uint32_t packetnum) {
        if (packetnum == 0) packetnum = 1;
        const unsigned percent =
            static_cast<unsigned>(std::min<std::uint64_t>(100, 100ull * packet / packetnum));
        if (packetnum != packetnum_) {
            if (terminal_ && packetnum_ != 0) std::fputc('\n', stderr);
            ++stage_;
            packetnum_ = packetnum;
            last_ = -1;
        }
        if (terminal_) {
            constexpr int kWidth = 40;
            const int filled = static_cast<int>(percent * kWidth / 100);
            std::fprintf(stderr, "\rtransfer %d [%s%s] %3u%%", stage_,
                         std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(),
                         percent);
            std::fflush(stderr);
        } else if (static_cast<int>(percent / 10) != last_) {
            last_ = static_cast<int>(percent / 10);
            std::fprintf(stderr, "transfer %d: %u%% (%u of %u)\n", stage_, percent, packet,
                         packetnum);
        }
    }
    void end() {
        if (terminal_ && packetnum_ != 0) std::fputc('\n', stderr);
    }

  private:
    bool terminal_;
    std::uint32_t packetnum_ = 0;
    int stage_ = 0;
    int last_ = -1;
};

}  // namespace

int runFlash(const Argv& argv) {
    const Args args(argv, {"--force"}, {"--boot", "--app"});
    if (args.help()) return printCommandHelp("flash");
    if (!args.ok()) return usageError("flash", args.error());
    if (!args.positional().empty()) return usageError("flash", "flash [--boot FILE] [--app FILE]");

    if (int rc = openHub(Need::AnyFirmware); rc != kExitOk) return rc;
    if (vorn.revision == kCurrentRevision && !args.has("--force")) {
        note("the hub's firmware 0x%04x is current; nothing to do (--force flashes it again)",
             static_cast<unsigned>(kCurrentRevision));
        return kExitOk;
    }
    firmware::Transfer transfer(vorn);
    transfer.setImagePaths(
        args.value("--boot").value_or(filesPath(firmware::kBootImageName).string()),
        args.value("--app").value_or(filesPath(firmware::kAppImageName).string()));
    // Sample images are for the simulator; only there may they go out.
    transfer.setAllowSampleImages(simulatorLink());
    if (const firmware::Result r = transfer.checkImages(); !r.ok())
        return fail(statusOf(r), "%s", firmware::failureText(r).c_str());

    note("updating the firmware from 0x%04x; keep the hub plugged in",
         static_cast<unsigned>(vorn.revision.load()));
    vorn.updating = 1;
    std::thread worker([&transfer] { transfer.FirmwareUpdate(); });
    ProgressView view(stderrIsTerminal());
    const firmware::Progress& progress = transfer.progress();
    while (!progress.finished.load(std::memory_order_acquire)) {
        view.show(progress.packet, progress.packetnum);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    view.show(progress.packet, progress.packetnum);
    view.end();
    const firmware::Result r = transfer.result();
    if (!r.ok()) return fail(statusOf(r), "%s", firmware::failureText(r).c_str());
    vorn.updating = 0;

    // The hub restarts into the new firmware; wait for it to come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (vorn.GetVornHandle() && vorn.revision == kCurrentRevision) {
            note("firmware updated: the hub runs 0x%04x", static_cast<unsigned>(kCurrentRevision));
            return kExitOk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail(kExitHubError, "the update finished, but the hub did not come back with 0x%04x",
                static_cast<unsigned>(kCurrentRevision));
}

}  // namespace cli
