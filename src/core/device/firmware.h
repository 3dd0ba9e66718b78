#pragma once
// The firmware update's packet protocol (request family 0x10): the boot and application
// stages, their acknowledgement waits and the read-back check. Plain C++ that talks to the
// hub through a CVorn and paces itself through vornClock(), so the dialog, the tests and a
// hardware test program all run the same code.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/device/hid_data.h"

class CVorn;

namespace firmware {

constexpr std::size_t kBufferSize = 65536;      // one image buffer, filled with 0xFF
constexpr std::uint32_t kPacketSize = 52;       // image bytes per packet or read-back block
constexpr std::uint32_t kSizeExtra = 4097;      // declared size S = file size + 4097
constexpr std::uintmax_t kMaxFileSize = 61371;  // largest image whose packets stay in the buffer
// What an image file may be: whole 52-byte packets, at least one, and no more than fit the
// buffer. The loaders store whole packets; a file that is not is not a loader's image.
constexpr std::uintmax_t kMinImageSize = kPacketSize;
constexpr std::uintmax_t kMaxImageSize = kMaxFileSize / kPacketSize * kPacketSize;  // 61,360
constexpr std::uint32_t kReadBackBlocks = 613;  // 31,876 bytes compared after each transfer

constexpr int kStartAckReports = 1000;    // reports read for the start acknowledgement
constexpr int kReplyReports = 100;        // reports read for a packet or read-back reply
constexpr unsigned kReplyPauseMs = 1;     // after each report that is not the reply
constexpr unsigned kStartRetryMs = 20;    // between the second and third start request
constexpr unsigned kModeSwitchMs = 5000;  // the hub restarting into another mode
// After the mode switch's pause, a hub still away is searched for this long, a search per
// step, before the update gives up on it.
constexpr unsigned kRestartSearchMs = 30000;
constexpr unsigned kRestartSearchStepMs = 250;

constexpr const char* kBootImageName = "vorn_boot_2.bin";
constexpr const char* kAppImageName = "vorn_4.bin";

// The simulator's sample images begin with this text; they are refused unless the link is
// known to be the simulator, so a real hub never receives one.
constexpr char kSampleMarker[] = "VORN-HUB-SIM SAMPLE IMAGE - NOT FOR A REAL HUB";

// Release numbers that steer the update.
constexpr std::int32_t kReleaseBootLoader = 1;  // ready for the boot image
constexpr std::int32_t kReleaseAppLoader = 2;   // ready for the application image

// The older applications (0x0100, 0x0200, 0x0300) and release 1 get the boot stage first.
bool needsBootStage(std::int32_t revision);

std::uint32_t declaredSize(std::uintmax_t fileSize);    // S
std::uint32_t packetCount(std::uint32_t declaredSize);  // packetnum: S / 52, rounded up

struct Image {
    std::array<std::uint8_t, kBufferSize> buffer;
    std::uint32_t size = 0;  // S
    std::uint32_t packetnum = 0;
    bool sample = false;  // begins with kSampleMarker
};

enum class Failure {
    None,
    ImageMissing,
    ImageUnreadable,
    ImageEmpty,
    ImageTooShort,  // less than one packet
    ImageOddSize,   // not a whole number of packets
    ImageTooLarge,
    SampleImage,           // a simulator sample while the link may be a real hub
    NoHub,                 // no hub to talk to when a stage starts
    LinkLost,              // a write or read failed
    NoStartAck,            // the start request was not acknowledged within 1000 reports
    TooManyResends,        // packets sent again past the bound
    TooManyReadBacks,      // read-back requests repeated past the bound
    TooManyRestarts,       // transfers restarted after read-back mismatches past the bound
    HubNotBack,            // the hub did not come back after a restart within kRestartSearchMs
    BootNotTaken,          // the hub stayed in the boot loader after every boot stage
    OtherProgramUpdating,  // another program holds the update mode; file names it
    UpdateLockFailed,      // the update mode's lock cannot be taken; file says why
};

struct Result {
    Result() = default;
    Result(Failure f, std::string name = {}) : failure(f), file(std::move(name)) {}

    Failure failure = Failure::None;
    std::string file;         // the image file's name, for the image failures
    std::uintmax_t size = 0;  // the image file's length, for the size failures
    // For ImageMissing: the folders the file was looked for in, in order.
    std::vector<std::filesystem::path> searched;
    bool ok() const { return failure == Failure::None; }
};

// What the user is told about a failed update ("Firmware file not found: vorn_4.bin").
std::string failureText(const Result& result);
// The whole message, a line each: the failure, then what explains it (the folders a missing
// image was looked for in, an image's size against the sizes taken). shown writes a folder
// as the caller shows it; without it the folder's path.
std::vector<std::string> failureLines(
    const Result& result,
    const std::function<std::string(const std::filesystem::path&)>& shown = {});

// Reads an image file into a fresh 0xFF buffer and derives S and packetnum. Nothing larger
// than kMaxFileSize is taken.
Result loadImage(const std::filesystem::path& file, Image& image);

// Bounds on the repeats of one stage; each single wait is bounded by the protocol already.
struct Limits {
    int resends = 64;        // packets sent again after a wait without acknowledgement
    int readBacks = 64;      // read-back requests sent again after a wait without response
    int restarts = 3;        // transfers restarted after a read-back mismatch
    int sendsPerPacket = 4;  // all packet sends of one transfer, per packet of the image
    int bootStages = 3;      // boot stages run before a hub that stays in the loader fails
};

// One step of an update as a display shows it: a transfer of packets, or the read-back that
// checks one. done counts up to total: packets the hub holds, blocks that matched.
enum class StepKind { Transfer, Check };
struct Step {
    StepKind kind = StepKind::Transfer;
    int transfer = 0;   // 1 for the first transfer of this update, 2 for the next, ...
    bool boot = false;  // of the boot image
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};

// Read by the progress display while the transfer thread writes it.
struct Progress {
    std::atomic<bool> running{true};             // until the application stage succeeded
    std::atomic<std::uint32_t> packetnum{1024};  // of the image being sent
    std::atomic<std::uint32_t> packet{0};        // next packet wanted, block read back, or full
    std::atomic<bool> finished{false};           // FirmwareUpdate has returned
    std::atomic<bool> waiting{false};            // searching for the hub after a restart
};

class Transfer {
  public:
    explicit Transfer(CVorn& link);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Default: each image looked for when it is needed, in the user's folder and then in
    // the shipped one (filesSearchDirs()).
    void setImagePaths(std::filesystem::path boot, std::filesystem::path app);
    void setLimits(const Limits& limits) { limits_ = limits; }
    // Only when the link is the simulator.
    void setAllowSampleImages(bool allow) { allow_samples_ = allow; }

    // Reads and checks the images the hub's release needs; nothing is sent.
    Result checkImages();

    // The whole update, on the transfer thread: the images are checked first, then the boot
    // stage when the release asks for it and a 5000 ms pause, then the application stage.
    // A boot stage counts only when the hub then comes back out of the boot loader; it is
    // repeated (Limits::bootStages) and the application stage runs only after one did.
    // It holds the update mode (hub_lock.h) throughout: other programs leave the hub alone,
    // and while another program holds it nothing is sent.
    // On success running is false, acked 1 and updating 0; on failure acked is 0 and
    // updating stays 1.
    Result FirmwareUpdate();
    Result DownLoadCheckBootToApp();
    Result DownloadAppToApp();

    const Progress& progress() const { return progress_; }
    // The result of FirmwareUpdate, once progress().finished is true.
    Result result() const;
    // Every step so far, in order; the last one is under way unless finished. Safe from any
    // thread, so a display that looks now and then still sees how each step ended.
    std::vector<Step> steps() const;
    // About how long the update still takes, from the steps left (this image's packets and
    // check, the stages after it, their mode switches) at the pace measured so far.
    std::chrono::seconds timeLeft() const;

  private:
    enum class Stage { Boot, App };
    Result loadStage(Stage stage);
    Result startTransfer(const Image& image);
    Result sendPackets(Stage stage, const Image& image, int& resends);
    // Ok and verified set: all blocks matched; ok and !verified: a block differed.
    Result readBack(const Image& image, int& repeats, bool& verified);
    bool sendCommand(std::uint8_t command);
    // Searches for the hub; one that is away is searched for up to kRestartSearchMs.
    bool findRestartedHub();
    Result bootStages();
    // The pause of a mode switch, counted off the plan.
    void modeSwitchPause();
    void publish(std::uint32_t packet);
    void beginStep(StepKind kind, bool boot, std::uint32_t total);
    void stepDone(std::uint32_t done);
    Result refuse(Failure failure, const std::filesystem::path& file) const;
    // Reads the stage's image into its buffer unless that was done already.
    Result loadOnce(Stage stage);

    CVorn& link_;
    std::filesystem::path boot_path_;  // empty: the default search
    std::filesystem::path app_path_;
    Limits limits_;
    bool allow_samples_ = false;
    Image boot_{};
    Image app_{};
    bool boot_loaded_ = false;
    bool app_loaded_ = false;
    Progress progress_;
    Result result_;
    mutable std::mutex steps_mutex_;
    std::vector<Step> steps_;
    int transfers_ = 0;
    // For timeLeft: when the current step began, and the time and exchanges of those before.
    std::chrono::steady_clock::time_point step_start_{};
    std::chrono::steady_clock::duration exchange_time_{};
    std::uint64_t exchanges_ = 0;
    int mode_switches_left_ = 0;
    std::chrono::steady_clock::time_point pause_start_{};  // of the pause under way, if any
    std::uint32_t boot_exchanges_ = 0;  // of the stages still planned, 0 when none
    std::uint32_t app_exchanges_ = 0;
};

}  // namespace firmware
