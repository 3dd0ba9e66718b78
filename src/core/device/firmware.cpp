/*
 * Checks the hub's firmware images, sends them over the link packet by packet, reads part of the
 * result back, and turns failures into text for the user. FirmwareUpdate drives it all: it loads
 * the images the hub's revision calls for before sending anything, runs the boot stages when that
 * revision needs them, then the application stage. In a transfer the hub sets the pace: each
 * acknowledgement names the packet it wants next, and link_.out_report.packet carries that number
 * from one loop turn to the next. Step records and timings are kept under steps_mutex_, so that
 * another thread can ask for progress and the time left meanwhile.
 */
#include "core/device/firmware.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/thread_priority.h"
#include "core/base/zfile.h"
#include "core/device/clock.h"
#include "core/device/cvorn.h"
#include "core/device/hub_lock.h"

namespace firmware {

// The rounded-up quotient is packetnum for the largest file. One more kPacketSize is added because
// the hub also asks for packet packetnum itself, so packetnum + 1 packets are read from the
// buffer.
static_assert((kMaxFileSize + kSizeExtra + kPacketSize - 1) / kPacketSize * kPacketSize +
                      kPacketSize <=
                  kBufferSize,
              "packets 0..packetnum of the largest image lie inside the buffer");
static_assert((kMaxFileSize + 1 + kSizeExtra + kPacketSize - 1) / kPacketSize * kPacketSize +
                      kPacketSize >
                  kBufferSize,
              "one byte more would put the last packet outside the buffer");
static_assert(kReadBackBlocks * kPacketSize <= kBufferSize, "the read-back stays in the buffer");

namespace {

constexpr std::int32_t kOldApplications[] = {0x0100, 0x0200, 0x0300};

// The hub's other input reports arrive between the answers, so the read loops test each report
// with this and pass over those that do not match.
bool isAck(const HidData_t& r) {
    return r.type == kTypeFirmware && r.command == kAck && r.index == 0;
}

// The block number must match too, or a late answer to an earlier request would be compared with
// the wrong part of the image.
bool isReadBackOf(const HidData_t& r, std::uint32_t block) {
    return r.type == kTypeFirmware && r.command == kReadBackData && r.packet == block;
}

// The transfer thread's share of the machine: 1 ms pauses that last about 1 ms, and the
// highest priority it may take.
void prepareTransferThread() {
    lowerTimerSlack();
    raiseThreadPriority();
}

// What a file of this length is not, or None when a loader takes it.
Failure sizeFailure(std::uintmax_t length) {
    // The order decides the message: zero would also count as too short, and the packet test is
    // reached only by lengths within the limits.
    if (length == 0) return Failure::ImageEmpty;
    if (length < kMinImageSize) return Failure::ImageTooShort;
    if (length > kMaxImageSize) return Failure::ImageTooLarge;
    if (length % kPacketSize != 0) return Failure::ImageOddSize;
    return Failure::None;
}

// Keeps the measured length with the failure, because failureLines prints it next to the permitted
// sizes.
Result sized(Failure failure, std::string name, std::uintmax_t length) {
    Result r{failure, std::move(name)};
    r.size = length;
    return r;
}

}  // namespace

// Revisions are matched exactly, not by range: 0x0200 gets the boot image first, while an unlisted
// 0x0250 would go straight to the application stage.
bool needsBootStage(std::int32_t revision) {
    if (revision == kReleaseBootLoader) return true;
    return std::find(std::begin(kOldApplications), std::end(kOldApplications), revision) !=
           std::end(kOldApplications);
}

std::uint32_t declaredSize(std::uintmax_t fileSize) {
    return static_cast<std::uint32_t>(fileSize + kSizeExtra);
}

// Rounds up: a size one byte over two packets gives 3. The size passed in is the declared one, so
// kSizeExtra is already counted.
std::uint32_t packetCount(std::uint32_t size) {
    return size / kPacketSize + (size % kPacketSize != 0 ? 1 : 0);
}

// Nothing is written to image until every check has passed, so a failed load leaves its former
// content as it was. A simulator sample is only marked here; loadOnce decides whether it may be
// used.
Result loadImage(const std::filesystem::path& file, Image& image) {
    const std::string name = file.filename().string();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return {Failure::ImageMissing, name};
    // Folders, pipes and devices stop here. status() follows symbolic links, so a link to a
    // regular file passes.
    if (!std::filesystem::is_regular_file(status)) return {Failure::ImageUnreadable, name};
    const std::uintmax_t length = std::filesystem::file_size(file, ec);
    if (ec) return {Failure::ImageUnreadable, name};
    if (const Failure f = sizeFailure(length); f != Failure::None) return sized(f, name, length);

    // Opened without blocking and read to one byte past the bound, so a file swapped or
    // grown since it was measured is caught, never waited on.
    const std::optional<std::string> bytes = readBoundedFile(file, kMaxImageSize);
    // The file is measured again to tell the causes apart: one that has meanwhile grown past
    // kMaxImageSize is reported as too large with its present size, anything else as unreadable.
    if (!bytes) {
        std::error_code sizeError;
        const std::uintmax_t now = std::filesystem::file_size(file, sizeError);
        if (!sizeError && now > kMaxImageSize) return sized(Failure::ImageTooLarge, name, now);
        return {Failure::ImageUnreadable, name};
    }
    // The size rules were applied to length. Bytes of another count come from a file that changed
    // in between, and they may no longer be whole packets.
    if (bytes->size() != length) return {Failure::ImageUnreadable, name};
    // Fills the whole buffer, not just the part in use: the packets sent can reach past the end of
    // the file, and those bytes must be 0xFF rather than remains of a longer image loaded before.
    image.buffer.fill(0xFF);
    std::memcpy(image.buffer.data(), bytes->data(), bytes->size());

    image.size = declaredSize(length);
    image.packetnum = packetCount(image.size);
    // Leaves out the marker's terminating zero, which the file does not contain at that place.
    constexpr std::size_t markerLength = sizeof kSampleMarker - 1;
    image.sample = length >= markerLength &&
                   std::memcmp(image.buffer.data(), kSampleMarker, markerLength) == 0;
    return {};
}

Transfer::Transfer(CVorn& link) : link_(link) {}

// Clearing both flags makes the next loadOnce read from the new paths. An empty path stands for
// the default image, looked up by name.
void Transfer::setImagePaths(std::filesystem::path boot, std::filesystem::path app) {
    boot_path_ = std::move(boot);
    app_path_ = std::move(app);
    boot_loaded_ = app_loaded_ = false;
}

Result Transfer::refuse(Failure failure, const std::filesystem::path& file) const {
    return {failure, file.filename().string()};
}

// Loads an image at most once per setting of the paths. What checkImages read is therefore what
// the stages send, even if the file on disk changes during the update.
Result Transfer::loadOnce(Stage stage) {
    const bool boot = stage == Stage::Boot;
    bool& loaded = boot ? boot_loaded_ : app_loaded_;
    if (loaded) return {};
    const std::filesystem::path& chosen = boot ? boot_path_ : app_path_;
    const char* name = boot ? kBootImageName : kAppImageName;
    // Looked up now, not at construction: an image put in place meanwhile is found.
    const std::filesystem::path path = chosen.empty() ? filesPath(name) : chosen;
    Image& image = boot ? boot_ : app_;
    if (Result r = loadImage(path, image); !r.ok()) {
        // Only a missing file reports where it was looked for: the search folders for a default
        // image, or the one parent folder for a chosen path.
        if (r.failure == Failure::ImageMissing)
            r.searched = chosen.empty() ? filesSearchDirs()
                                        : std::vector<std::filesystem::path>{path.parent_path()};
        return r;
    }
    if (image.sample && !allow_samples_) return refuse(Failure::SampleImage, path);
    // Set last, so an image that failed to load or was refused as a sample is read and judged
    // afresh on the next call.
    loaded = true;
    return {};
}

// Both images are checked before the first request goes out. Otherwise a missing application image
// would show up only after the hub had been given a new boot loader.
Result Transfer::checkImages() {
    if (needsBootStage(link_.revision)) {
        if (Result r = loadOnce(Stage::Boot); !r.ok()) return r;
    }
    return loadOnce(Stage::App);
}

// Takes no lock, so another thread should call it only after it has seen progress_.finished set.
Result Transfer::result() const { return result_; }

Result Transfer::FirmwareUpdate() {
    prepareTransferThread();
    // Lives until the function returns and so spans both stages. If it is not owned, no image is
    // read and nothing is sent.
    const UpdateMode mode;
    Result r = mode.owned()            ? checkImages()
               : !mode.error().empty() ? Result{Failure::UpdateLockFailed, mode.error()}
                                       : Result{Failure::OtherProgramUpdating, updateOwner()};
    // Kept in a local because the boot stages change link_.revision: each search for the restarted
    // hub sets it anew.
    const bool boot = needsBootStage(link_.revision);
    if (r.ok()) {
        // The plan timeLeft counts off: a hub back from its boot loader is taken to be in the
        // application loader, as after every complete boot image.
        std::lock_guard<std::mutex> lock(steps_mutex_);
        // An image takes packetnum + 1 exchanges, as packets count from 0: a packetnum of 100
        // makes 101. A boot update has two pauses, one into the boot loader and one after the boot
        // image; the first falls away when the hub is already in that loader. Without a boot stage
        // there is one pause, into the application loader, or none if the hub is there already.
        boot_exchanges_ = boot ? boot_.packetnum + 1 : 0;
        app_exchanges_ = app_.packetnum + 1 + kReadBackBlocks;
        mode_switches_left_ = boot ? (link_.revision != kReleaseBootLoader ? 2 : 1)
                                   : (link_.revision != kReleaseAppLoader ? 1 : 0);
    }
    if (r.ok() && boot) r = bootStages();
    if (r.ok()) r = DownloadAppToApp();
    // The packets' acknowledgements set acked on the way; after a failure the window must
    // see 0, so closing the dialog ends the program.
    if (!r.ok()) link_.acked = 0;
    result_ = r;
    // Must follow the write of result_: the release store makes that result visible to a thread
    // that reads finished with acquire order.
    progress_.finished.store(true, std::memory_order_release);
    return r;
}

// The mutex is released during the sleep so that timeLeft can still answer; a pause_start_ of zero
// means no pause is running. The counter is kept from going below zero because repeated boot
// stages pause more often than the plan foresaw.
void Transfer::modeSwitchPause() {
    {
        std::lock_guard<std::mutex> lock(steps_mutex_);
        pause_start_ = std::chrono::steady_clock::now();
    }
    vornClock().sleepMs(kModeSwitchMs);
    std::lock_guard<std::mutex> lock(steps_mutex_);
    pause_start_ = {};
    if (mode_switches_left_ > 0) --mode_switches_left_;
}

// Called with steps_mutex_ held.
void Transfer::beginStep(StepKind kind, bool boot, std::uint32_t total) {
    const auto now = std::chrono::steady_clock::now();
    // Adds the step that is ending to the totals behind the measured pace, before step_start_ is
    // overwritten. The very first step has nothing to add.
    if (!steps_.empty() && step_start_ != std::chrono::steady_clock::time_point{}) {
        exchange_time_ += now - step_start_;
        exchanges_ += steps_.back().done;
    }
    step_start_ = now;
    // Only a transfer raises the number, so a check step carries the number of the transfer it
    // checks.
    if (kind == StepKind::Transfer) ++transfers_;
    steps_.push_back({kind, transfers_, boot, 0, total});
}

void Transfer::stepDone(std::uint32_t done) {
    std::lock_guard<std::mutex> lock(steps_mutex_);
    // The clamp keeps done within total; timeLeft subtracts the two as unsigned numbers, and a
    // larger done would wrap to a huge remainder.
    if (!steps_.empty()) steps_.back().done = std::min(done, steps_.back().total);
}

std::vector<Step> Transfer::steps() const {
    std::lock_guard<std::mutex> lock(steps_mutex_);
    return steps_;
}

// Multiplies the exchanges still ahead by the time one takes, then adds the mode switch pauses.
// With 200 exchanges done in 0.8 s the pace is 4 ms, so 1000 left give 4 s; with fewer than 50
// done the nominal 2 ms would give 2 s.
std::chrono::seconds Transfer::timeLeft() const {
    using namespace std::chrono;
    std::lock_guard<std::mutex> lock(steps_mutex_);
    // One exchange is a request and its answer: two 1 ms USB frames, until measured.
    constexpr auto kNominalExchange = milliseconds(2);
    constexpr std::uint64_t kMeasured = 50;
    std::uint64_t left = boot_exchanges_ + app_exchanges_;
    auto spent = exchange_time_;
    std::uint64_t counted = exchanges_;
    if (!steps_.empty()) {
        const Step& now = steps_.back();
        spent += steady_clock::now() - step_start_;
        counted += now.done;
        left = now.total - now.done;
        // The current step's remainder is not all: a boot step still has the whole application
        // part ahead, and an application transfer its read-back. A check step is the last one
        // planned.
        if (now.boot)
            left += app_exchanges_;
        else if (now.kind == StepKind::Transfer)
            left += kReadBackBlocks;
    }
    const duration<double> pace =
        counted >= kMeasured ? duration<double>(spent) / double(counted) : kNominalExchange;
    duration<double> total =
        pace * double(left) + milliseconds(kModeSwitchMs) * double(mode_switches_left_);
    // A pause under way has only its rest ahead.
    if (pause_start_ != steady_clock::time_point{})
        total -= std::min<duration<double>>(steady_clock::now() - pause_start_,
                                            milliseconds(kModeSwitchMs));
    // Rounds up and never goes below one second, so an update still running does not show zero.
    return seconds(std::max<long long>(1, static_cast<long long>(std::ceil(total.count()))));
}

// Repeats the boot transfer until the hub comes back outside the boot loader. The revision found
// after the restart decides, not the transfer's own result alone.
Result Transfer::bootStages() {
    for (int stage = 1;; ++stage) {
        const Result r = DownLoadCheckBootToApp();
        // A hub already searched for in vain is not waited for again.
        if (r.failure == Failure::HubNotBack || r.failure == Failure::NoHub) return r;
        modeSwitchPause();
        if (!findRestartedHub()) return {Failure::HubNotBack, {}};
        // A hub that took the whole boot image restarts out of the boot loader; one still in
        // it (its end command lost, the transfer cut off) or one that never got there (the
        // command into it lost) has no new boot image.
        if (r.ok() && link_.revision != kReleaseBootLoader) return {};
        vlog::info("firmware: boot stage %d did not complete (failure %d), the hub is at 0x%04x",
                   stage, static_cast<int>(r.failure), static_cast<unsigned>(link_.revision));
        // The last attempt returns its own failure if it had one. BootNotTaken is for a transfer
        // that seemed complete although the hub is still in its boot loader.
        if (stage >= limits_.bootStages) return r.ok() ? Result{Failure::BootNotTaken, {}} : r;
    }
}

bool Transfer::findRestartedHub() {
    if (link_.GetVornHandle()) return true;
    progress_.waiting = true;
    bool found = false;
    // Only the pauses count towards the limit, not the time the searches take. A limit of ten
    // steps means up to eleven searches, including the immediate one above.
    for (unsigned waited = 0; !found && waited < kRestartSearchMs; waited += kRestartSearchStepMs) {
        vornClock().sleepMs(kRestartSearchStepMs);
        found = link_.GetVornHandle();
    }
    progress_.waiting = false;
    if (!found) vlog::info("firmware: the hub did not come back within %u ms", kRestartSearchMs);
    return found;
}

void Transfer::publish(std::uint32_t packet) { progress_.packet = packet; }

// Sets only type and command; the other fields of out_report go out with whatever the previous
// request left in them.
bool Transfer::sendCommand(std::uint8_t command) {
    std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
    link_.out_report.type = kTypeFirmware;
    link_.out_report.command = command;
    return link_.Write();
}

Result Transfer::loadStage(Stage stage) {
    link_.acked = 0;
    // A start request that had to search again leaves opened 0 behind it although the hub
    // answers; so a stage gives up only when no hub can be found at all.
    if (link_.opened == 0 && !link_.GetVornHandle()) return {Failure::NoHub, {}};
    if (Result r = loadOnce(stage); !r.ok()) return r;
    progress_.packetnum = (stage == Stage::Boot ? boot_ : app_).packetnum;
    return {};
}

Result Transfer::startTransfer(const Image& image) {
    auto sendStart = [&] {
        std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
        link_.out_report.type = kTypeFirmware;
        link_.out_report.command = kStart;
        link_.out_report.packet_count = image.packetnum;
        // In a start request this field carries the declared size in bytes, not a packet number.
        // The acknowledgement below replaces it with the first packet the hub wants.
        link_.out_report.packet = image.size;
        return link_.Write();
    };
    // A hub that has just restarted is found again here; the extra requests are the hub's
    // own timing and their results are not looked at.
    if (!sendStart()) {
        if (!findRestartedHub()) return {Failure::HubNotBack, {}};
        sendStart();
        vornClock().sleepMs(kStartRetryMs);
        sendStart();
    }
    // A restarted transfer must see its own start acknowledged, not the last packet's.
    link_.acked = 0;
    for (int n = 0; n < kStartAckReports; ++n) {
        if (!link_.Read()) return {Failure::LinkLost, {}};
        if (isAck(link_.in_report)) {
            // From here on the field is the send position. sendPackets begins at the packet named
            // here, which need not be 0.
            link_.out_report.packet = link_.in_report.packet;
            link_.acked = 1;
            publish(link_.in_report.packet);
            return {};
        }
    }
    return {Failure::NoStartAck, {}};
}

// Sends packets until the hub asks for one past packetnum. resends belongs to the caller, so in
// the application stage the count runs on across restarted transfers.
Result Transfer::sendPackets(Stage stage, const Image& image, int& resends) {
    {
        std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
        // out_report persists between requests, so these two are set once and the loop below only
        // changes the packet number and its data.
        link_.out_report.command = kPacket;
        link_.out_report.index = kPacketSize;
    }
    const std::uint32_t packets = image.packetnum + 1;  // the hub asks for 0..packetnum
    {
        std::lock_guard<std::mutex> lock(steps_mutex_);
        beginStep(StepKind::Transfer, stage == Stage::Boot, packets);
        const std::uint32_t wanted = link_.out_report.packet;
        steps_.back().done = std::min(wanted, packets);
    }
    // Limits the sends of the whole transfer, for a hub that keeps acknowledging but asks for the
    // same packet again and again, which resends does not count. With packetnum 99 and 3 sends per
    // packet, the 301st send is refused.
    const long maxSends = static_cast<long>(limits_.sendsPerPacket) * (image.packetnum + 1);
    long sends = 0;
    Clock& clock = vornClock();
    // The hub names the packet it wants next; past packetnum it wants nothing more. Packets
    // 0..packetnum of an image that passed loadImage all lie inside the buffer.
    while (link_.out_report.packet <= image.packetnum) {
        if (++sends > maxSends) return {Failure::TooManyResends, {}};
        link_.acked = 0;
        {
            std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
            link_.out_report.type = kTypeFirmware;
            std::memcpy(link_.out_report.data,
                        image.buffer.data() + link_.out_report.packet * kPacketSize, kPacketSize);
            if (!link_.Write()) return {Failure::LinkLost, {}};
        }
        bool acknowledged = false;
        for (int n = 0; n < kReplyReports; ++n) {
            if (!link_.Read()) return {Failure::LinkLost, {}};
            if (isAck(link_.in_report)) {
                // The position follows the hub's answer rather than counting up, so a hub that
                // names the same packet again gets it again.
                link_.out_report.packet = link_.in_report.packet;
                link_.acked = 1;
                publish(link_.in_report.packet);
                stepDone(link_.in_report.packet);
                acknowledged = true;
                break;
            }
            clock.sleepMs(kReplyPauseMs);
        }
        if (acknowledged) continue;
        // When no acknowledgement came, the boot stage moves on to the next packet by itself. The
        // application stage leaves the position alone, so the loop repeats the packet, and counts
        // it: with limits_.resends at 5, the sixth unanswered send ends the transfer.
        if (stage == Stage::Boot) {
            ++link_.out_report.packet;
        } else if (++resends > limits_.resends) {
            return {Failure::TooManyResends, {}};
        }
    }
    return {};
}

// Compares the first kReadBackBlocks blocks with the image, not all of it. A difference is no
// failure: the result is ok with verified false, and the caller starts the transfer over. Failures
// are kept for a lost link or a hub that does not answer.
Result Transfer::readBack(const Image& image, int& repeats, bool& verified) {
    verified = false;
    {
        std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
        link_.out_report.type = kTypeFirmware;
        link_.out_report.command = kReadBack;
        link_.out_report.index = kPacketSize;
        link_.out_report.packet = 0;
        link_.in_report.packet = 0;
    }
    publish(0);
    {
        std::lock_guard<std::mutex> lock(steps_mutex_);
        beginStep(StepKind::Check, false, kReadBackBlocks);
    }
    Clock& clock = vornClock();
    for (std::uint32_t block = 0; block < kReadBackBlocks; ++block) {
        bool answered = false;
        // Asks for the same block again until its answer arrives. repeats is shared by all blocks
        // and all restarts, so the limit holds for the update, not for one block.
        while (!answered) {
            {
                std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
                link_.out_report.packet = block;
                if (!link_.Write()) return {Failure::LinkLost, {}};
            }
            for (int n = 0; n < kReplyReports && !answered; ++n) {
                if (!link_.Read()) return {Failure::LinkLost, {}};
                answered = isReadBackOf(link_.in_report, block);
                if (!answered) clock.sleepMs(kReplyPauseMs);
            }
            if (!answered && ++repeats > limits_.readBacks) return {Failure::TooManyReadBacks, {}};
        }
        publish(block);
        if (std::memcmp(link_.in_report.data, image.buffer.data() + block * kPacketSize,
                        kPacketSize) != 0)
            return {};
        // done is a count while block is an index, so block 0 makes it 1. The transfer needs no
        // such step, since the packet wanted next already equals the number taken.
        stepDone(block + 1);
    }
    verified = true;
    return {};
}

Result Transfer::DownLoadCheckBootToApp() {
    if (Result r = loadStage(Stage::Boot); !r.ok()) return r;
    // A hub running an application must first be sent into its boot loader, and kEnd does that
    // here. The same command closes the image after the last packet.
    if (link_.revision != kReleaseBootLoader) {
        if (!sendCommand(kEnd)) return {Failure::LinkLost, {}};
        modeSwitchPause();
    }
    if (!findRestartedHub()) return {Failure::HubNotBack, {}};
    Result r = startTransfer(boot_);
    int resends = 0;
    if (r.ok()) r = sendPackets(Stage::Boot, boot_, resends);
    // The result is not looked at: bootStages learns from the revision of the restarted hub
    // whether the command arrived.
    if (r.ok()) sendCommand(kEnd);
    return r;
}

Result Transfer::DownloadAppToApp() {
    if (Result r = loadStage(Stage::App); !r.ok()) return r;
    // Must come before the revision is tested, because after a boot stage the hub may only just
    // have restarted.
    if (!findRestartedHub()) return {Failure::HubNotBack, {}};
    if (link_.revision != kReleaseAppLoader) {
        if (!sendCommand(kPrepareApp)) return {Failure::LinkLost, {}};
        // No search follows the pause. If the hub is not reachable yet, the first start request
        // fails and startTransfer searches for it.
        modeSwitchPause();
    }
    int resends = 0;
    int repeats = 0;
    // A block that differs repeats the whole transfer and check. With limits_.restarts at 2 the
    // image is sent up to three times, while resends and repeats, declared outside the loop, keep
    // adding up.
    for (int restarts = 0;; ++restarts) {
        if (restarts > limits_.restarts) return {Failure::TooManyRestarts, {}};
        if (Result r = startTransfer(app_); !r.ok()) return r;
        if (Result r = sendPackets(Stage::App, app_, resends); !r.ok()) return r;
        bool verified = false;
        if (Result r = readBack(app_, repeats, verified); !r.ok()) return r;
        if (verified) break;
    }
    {
        std::lock_guard<CVorn::RequestLock> lock(link_.requestLock());
        link_.in_report.packet = app_.packetnum;
    }
    // The read-back published block numbers from 0, so the progress is put back to the last packet
    // before the update is shown as done.
    publish(app_.packetnum);
    if (!sendCommand(kEnd)) return {Failure::LinkLost, {}};
    // Reached only when the read-back matched and the end command went out; these flags are the
    // success signal to the rest of the program.
    progress_.running = false;
    link_.acked = 1;
    link_.updating = 0;
    return {};
}

namespace {

struct FailureText {
    Failure failure;
    const char* text;  // %1: the image file (the other program, for OtherProgramUpdating)
};

constexpr FailureText kFailureTexts[] = {
    {Failure::ImageMissing, "Firmware file not found: %1"},
    {Failure::ImageUnreadable, "Cannot read firmware file: %1"},
    {Failure::ImageEmpty, "Firmware file is empty: %1"},
    {Failure::ImageTooShort, "Firmware file too short: %1"},
    {Failure::ImageOddSize, "Firmware file not in whole packets: %1"},
    {Failure::ImageTooLarge, "Firmware file too large: %1"},
    {Failure::SampleImage, "Simulator sample refused: %1"},
    {Failure::NoHub, "Update failed: no hub found"},
    {Failure::LinkLost, "Update failed: the hub disconnected"},
    {Failure::NoStartAck, "Update failed: the hub did not answer"},
    {Failure::TooManyResends, "Update failed: too many packets resent"},
    {Failure::TooManyReadBacks, "Update failed: the hub did not confirm"},
    {Failure::TooManyRestarts, "Update failed: verification kept failing"},
    {Failure::HubNotBack, "Update failed: the hub did not come back"},
    {Failure::BootNotTaken, "Update failed: the hub did not take the boot image"},
    {Failure::OtherProgramUpdating, "Update refused: %1 is updating the hub"},
    {Failure::UpdateLockFailed, "Update refused: the update lock cannot be taken: %1"},
};

}  // namespace

// A failure without an entry in the table, Failure::None included, gets the general last line, so
// call this only for a result that failed.
std::string failureText(const Result& result) {
    for (const FailureText& t : kFailureTexts) {
        if (t.failure != result.failure) continue;
        std::string text = t.text;
        const std::size_t at = text.find("%1");
        // Replaces the first %1 only and does not scan the inserted text, so a file name that
        // contains %1 itself is shown unchanged.
        if (at != std::string::npos) text.replace(at, 2, result.file);
        return text;
    }
    return "Update failed";
}

// The first line is the message itself; the folders searched and the size rule follow when they
// apply. shown may be empty, and folders are then printed as plain paths.
std::vector<std::string> failureLines(
    const Result& result, const std::function<std::string(const std::filesystem::path&)>& shown) {
    std::vector<std::string> lines{failureText(result)};
    if (!result.searched.empty()) {
        lines.emplace_back("Looked in:");
        for (const std::filesystem::path& folder : result.searched)
            lines.push_back(shown ? shown(folder) : folder.string());
    }
    // An empty file is left out, as its message already states the size.
    const bool aboutSize = result.failure == Failure::ImageTooShort ||
                           result.failure == Failure::ImageOddSize ||
                           result.failure == Failure::ImageTooLarge;
    if (aboutSize)
        lines.push_back(std::to_string(result.size) + " bytes; an image is whole " +
                        std::to_string(kPacketSize) + "-byte packets, " +
                        std::to_string(kMinImageSize) + " to " + std::to_string(kMaxImageSize) +
                        " bytes");
    return lines;
}

}  // namespace firmware
