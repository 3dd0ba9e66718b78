// The firmware packet protocol against the hub model, with a clock that never waits.

#include "core/device/firmware.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;
using firmware::Failure;

namespace {

// Both sizes are whole packets of 52 bytes, 39 and 20 of them. S is the file size plus 4097, and
// packetnum is S / 52 rounded up: 6125 / 52 gives 118, 5137 / 52 gives 99.
constexpr std::uintmax_t kBootSize = 2028;  // S 6125, packetnum 118
constexpr std::uintmax_t kAppSize = 1040;   // S 5137, packetnum 99

// The seed fixes the bytes, so a run can be repeated exactly, and different seeds tell the boot
// image from the application image.
std::vector<std::uint8_t> imageBytes(std::uintmax_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The firmware records the hub received, one token per run of equal commands ("3x100").
std::string outline(const std::vector<HidData_t>& received) {
    // Ordinary reads and writes are left out, so an outline shows the update protocol alone.
    std::vector<std::uint8_t> commands;
    for (const HidData_t& r : received)
        if (r.type == kTypeFirmware) commands.push_back(r.command);
    std::ostringstream out;
    // Each pass takes one run of equal commands and jumps to its end. The commands 4, 1, 3, 3
    // become "4 1 3x2"; a run of one gets no count.
    for (std::size_t i = 0; i < commands.size();) {
        std::size_t j = i;
        while (j < commands.size() && commands[j] == commands[i]) ++j;
        if (i != 0) out << ' ';
        out << int(commands[i]);
        if (j - i > 1) out << 'x' << (j - i);
        i = j;
    }
    return out.str();
}

// Packet numbers in the order they arrived, with repeats kept, so a packet sent again appears
// twice.
std::vector<std::uint32_t> packetsSent(const std::vector<HidData_t>& received) {
    std::vector<std::uint32_t> out;
    for (const HidData_t& r : received)
        if (r.type == kTypeFirmware && r.command == firmware::kPacket) out.push_back(+r.packet);
    return out;
}

// Each test gets its own program folder with two valid images; connect() then supplies a hub at a
// chosen release. A test with a table calls connect() once per row, which replaces the hub and
// everything the old one received.
class Firmware : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folder.
        dir_ = fs::temp_directory_path() /
               ("vorn-fw-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // SetUp also runs again within one test, so what an earlier row damaged has to go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "files");
        setProgramDir(dir_);
        boot = writeImage(firmware::kBootImageName, kBootSize, 1);
        app = writeImage(firmware::kAppImageName, kAppSize, 2);
    }
    void TearDown() override {
        // The guard goes before the hub it was given, and the hub before the model it was built
        // on.
        guard.reset();
        hub.reset();
        setProgramDir({});
        fs::remove_all(dir_);
    }

    std::vector<std::uint8_t> writeImage(const char* name, std::uintmax_t size, unsigned seed) {
        std::vector<std::uint8_t> bytes = imageBytes(size, seed);
        // The stream is a temporary, so the file is closed and complete when this statement ends.
        std::ofstream(dir_ / "files" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // The monitor has opened a hub with this release and the window set updating.
    void connect(std::uint16_t release) {
        // The old hub was built on the old model, so guard and hub are let go before the model is
        // replaced.
        guard.reset();
        hub.reset();
        model = std::make_unique<HubModel>(release);
        hub = std::make_shared<InProcessHub>(*model);
        guard.emplace(hub);
        vorn.ReadInput();
        ASSERT_EQ(vorn.opened, 1);
        // A successful update clears this flag and a failed one leaves it set, so it has to start
        // at 1 for the tests to tell them apart.
        vorn.updating = 1;
        // The clock keeps its list of pauses for the whole test; this mark lets sleeps() leave out
        // those of earlier rows.
        sleeps_before_ = clock.sleeps().size();
    }

    HubFirmware& hubFirmware() { return model->firmware(); }
    std::vector<HidData_t> received() const { return model->received(); }
    // The pauses since connect().
    std::vector<unsigned> sleeps() const {
        const std::vector<unsigned> all = clock.sleeps();
        return {all.begin() + static_cast<long>(sleeps_before_), all.end()};
    }

    // The stored image as the hub holds it: the file, then 0xFF.
    void expectStored(std::uint16_t loader, const std::vector<std::uint8_t>& file) {
        // Loader 1 holds the boot image and loader 2 the application image.
        const std::vector<std::uint8_t> stored = hubFirmware().stored(loader);
        ASSERT_EQ(stored.size(), firmware::kBufferSize);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), stored.begin())) << "loader " << loader;
        EXPECT_TRUE(std::all_of(stored.begin() + static_cast<long>(file.size()), stored.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }

    fs::path dir_;
    std::vector<std::uint8_t> boot, app;
    TestClock clock;
    std::unique_ptr<HubModel> model;
    std::shared_ptr<InProcessHub> hub;
    // Optional, so that connect() can drop the guard and make a new one for the next hub.
    std::optional<LinkGuard> guard;
    std::size_t sleeps_before_ = 0;
};

// The release decides the route. An application first gets command 4 to enter the boot loader;
// release 1 is already there and starts with the boot image; release 2 needs the application image
// alone. Only the application image is read back, as 613 requests of command 5.
TEST_F(Firmware, EachStartingReleaseGetsItsStagesAndWaits) {
    struct Case {
        std::uint16_t release;
        std::uint16_t afterBoot;  // where the hub comes back after the boot image
        const char* wire;
        std::vector<unsigned> sleeps;
    };
    // Boot image: 119 packets (0..118); application image: 100 packets (0..99).
    const Case cases[] = {
        {0x0200, 2, "4 1 3x119 4 1 3x100 5x613 4", {5000, 5000}},
        {0x0100, 2, "4 1 3x119 4 1 3x100 5x613 4", {5000, 5000}},
        {0x0300, 2, "4 1 3x119 4 1 3x100 5x613 4", {5000, 5000}},
        // Back in the old application: command 7 and 5 s; the start request then meets
        // the dropped connection, searches again and goes out twice, so every packet is
        // answered twice and one stale acknowledgement precedes the first block.
        {0x0200, 0x0200, "4 1 3x119 4 7 1x2 3x200 5x613 4", {5000, 5000, 5000, 20, 1}},
        {2, 2, "1 3x100 5x613 4", {}},
        {1, 2, "1 3x119 4 1 3x100 5x613 4", {5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "release 0x" << std::hex << c.release << " back at 0x" << c.afterBoot);
        connect(c.release);
        // Set before the update runs, since it decides which release answers after the boot image.
        hubFirmware().setReleaseAfterBoot(c.afterBoot);
        firmware::Transfer transfer(vorn);
        const firmware::Result r = transfer.FirmwareUpdate();
        EXPECT_TRUE(r.ok()) << int(r.failure);
        EXPECT_EQ(outline(received()), c.wire);
        EXPECT_EQ(sleeps(), c.sleeps);
        EXPECT_EQ(model->release(), 0x0400);
        expectStored(2, app);
        // Release 2 skips the boot stage, so there is no boot image to compare.
        if (firmware::needsBootStage(c.release)) expectStored(1, boot);
        EXPECT_EQ(vorn.acked, 1);
        EXPECT_EQ(vorn.updating, 0);
        EXPECT_FALSE(transfer.progress().running);
        EXPECT_TRUE(transfer.progress().finished);
        // Progress ends on the number of the last packet, 99, and not on the count of 100.
        EXPECT_EQ(transfer.progress().packet.load(), 99u);
    }
}

// The declared size is the file size plus 4097: 52 gives 4149, and 4149 / 52 rounded up gives 80.
TEST_F(Firmware, ImageSizeGivesDeclaredSizeAndPacketsOnTheWire) {
    struct Case {
        std::uintmax_t size;
        std::uint32_t declared;
        std::uint32_t packetnum;
    };
    const Case cases[] = {
        {52, 4149, 80},  // the smallest image
        {20020, 24117, 464},
        {61360, 65457, 1259},  // the largest: packet 1259 ends at byte 65,519
    };
    // S an exact multiple of 52 gets no extra packet (no whole-packet image has one).
    EXPECT_EQ(firmware::packetCount(5200), 100u);
    EXPECT_EQ(firmware::packetCount(5201), 101u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(firmware::declaredSize(c.size), c.declared);
        EXPECT_EQ(firmware::packetCount(c.declared), c.packetnum);
        const std::vector<std::uint8_t> file = writeImage(firmware::kAppImageName, c.size, 7);
        // Release 2 takes the application image straight away, so the start request is the first
        // record on the wire.
        connect(2);
        firmware::Transfer transfer(vorn);
        ASSERT_TRUE(transfer.DownloadAppToApp().ok());

        const std::vector<HidData_t> wire = received();
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire.front().command, firmware::kStart);
        EXPECT_EQ(+wire.front().packet_count, c.packetnum);  // + copies out of the packed record
        EXPECT_EQ(+wire.front().packet, c.declared);
        // The transfer goes on past the end of the file with 0xFF. For the 52 byte image, packet 0
        // is the file and packets 1 to 80 are filler.
        std::vector<std::uint8_t> buffer(firmware::kBufferSize, 0xFF);
        std::copy(file.begin(), file.end(), buffer.begin());
        std::uint32_t expected = 0;
        for (const HidData_t& r : wire) {
            // The start request is checked above, and the read-back requests carry no image data.
            if (r.command != firmware::kPacket) continue;
            ASSERT_EQ(+r.packet, expected);
            ASSERT_EQ(+r.index, 52);
            ASSERT_EQ(std::memcmp(r.data, buffer.data() + 52 * r.packet, 52), 0)
                << "packet " << +r.packet;
            ++expected;
        }
        EXPECT_EQ(expected, c.packetnum + 1);  // the hub asks for 0..packetnum
        expectStored(2, file);
    }
}

// The two stages treat a missing or unusable reply differently: after 100 pauses of 1 ms the
// application stage sends packet 10 again, while the boot stage goes on to 11. A usable reply is
// followed in both, even back to packet 7.
TEST_F(Firmware, ThePacketSentNextIsTheOneTheHubAsksFor) {
    enum Reply { Normal, Lost, NonZeroIndex, AsksForSeven };
    struct Case {
        Reply reply;  // the hub's reply to packet 10
        bool boot;
        std::vector<std::uint32_t> next;  // the two packets sent after packet 10
        std::size_t pauses;               // 1 ms pauses of the stage
    };
    const Case cases[] = {
        {Normal, false, {11, 12}, 0},         {Normal, true, {11, 12}, 0},
        {Lost, false, {10, 11}, 100},         {Lost, true, {11, 12}, 100},
        {NonZeroIndex, false, {10, 11}, 100}, {NonZeroIndex, true, {11, 12}, 100},
        {AsksForSeven, false, {7, 8}, 0},     {AsksForSeven, true, {7, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reply " << c.reply << (c.boot ? " boot" : " app"));
        connect(c.boot ? 1 : 2);
        if (c.reply == Lost) hubFirmware().loseAck(10);
        if (c.reply == NonZeroIndex) hubFirmware().misindexAck(10);
        if (c.reply == AsksForSeven) hubFirmware().askFor(10, 7);
        firmware::Transfer transfer(vorn);
        // The stage is called directly, without the mode switches of a full update, so the pauses
        // counted below are those spent waiting for a reply.
        const firmware::Result r =
            c.boot ? transfer.DownLoadCheckBootToApp() : transfer.DownloadAppToApp();
        ASSERT_TRUE(r.ok());
        const std::vector<std::uint32_t> sent = packetsSent(received());
        // This finds the first time packet 10 went out; when it is sent again, the second 10 is
        // what follows.
        const auto ten = std::find(sent.begin(), sent.end(), 10u);
        // Reading two packets after this one needs three left in the list.
        ASSERT_GE(std::distance(ten, sent.end()), 3);
        EXPECT_EQ(std::vector<std::uint32_t>(ten + 1, ten + 3), c.next);
        EXPECT_EQ(sleeps().size(), c.pauses);
        // Just the reply was disturbed, and the packet itself arrived, so the stored image is
        // whole even where the boot stage did not repeat it.
        expectStored(c.boot ? 1 : 2, c.boot ? boot : app);
    }
}

// Blocks are checked in order and the check stops at the first difference: a bad block 300 means
// 301 requests. The whole image is then sent again from the start request and checked from block
// 0. The rows cover the first block, one in the middle and the last.
TEST_F(Firmware, AReadBackMismatchRestartsFromTheStartRequest) {
    struct Case {
        std::uint32_t block;
        std::size_t byte;
        const char* wire;
    };
    const Case cases[] = {
        {0, 51, "1 3x100 5 1 3x100 5x613 4"},
        {300, 51, "1 3x100 5x301 1 3x100 5x613 4"},
        {612, 0, "1 3x100 5x613 1 3x100 5x613 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        connect(2);
        hubFirmware().corruptReadBack(c.block, c.byte);
        firmware::Transfer transfer(vorn);
        EXPECT_TRUE(transfer.FirmwareUpdate().ok());
        EXPECT_EQ(outline(received()), c.wire);  // no second command 7
        EXPECT_EQ(model->release(), 0x0400);
    }
}

// A count of -1 keeps the disturbance up for good, so only the limits can end the update. Each row
// runs into a different one.
TEST_F(Firmware, RepeatsStopAtTheBoundAndTheUpdateFails) {
    struct Case {
        const char* what;
        std::function<void(HubFirmware&)> fault;
        Failure failure;
        const char* wire;
    };
    // With the limits set below, packets 0 to 10 and three repeats make 14; blocks 0 to 4, then
    // block 5 four times, make 9; and two restarts make three complete transfers.
    const Case cases[] = {
        // Packet 10 sent once and again three times; the fourth silent wait ends it.
        {"acks lost", [](HubFirmware& h) { h.loseAck(10, -1); }, Failure::TooManyResends, "1 3x14"},
        // Asked for again and again: 2 sends per packet of the image at most.
        {"asks in circles", [](HubFirmware& h) { h.askFor(10, 7, -1); }, Failure::TooManyResends,
         "1 3x200"},
        {"read-back silent", [](HubFirmware& h) { h.ignoreReadBack(5, -1); },
         Failure::TooManyReadBacks, "1 3x100 5x9"},
        {"read-back differs", [](HubFirmware& h) { h.corruptReadBack(0, 51, -1); },
         Failure::TooManyRestarts, "1 3x100 5 1 3x100 5 1 3x100 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(2);
        c.fault(hubFirmware());
        firmware::Transfer transfer(vorn);
        // Small limits keep the expected wire short enough to write out.
        transfer.setLimits({3, 3, 2, 2});
        const firmware::Result r = transfer.FirmwareUpdate();
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(outline(received()), c.wire);
        EXPECT_EQ(model->release(), 2);  // never told to end
        EXPECT_EQ(vorn.updating, 1);
        EXPECT_EQ(vorn.acked, 0);
        // After a failure running stays set while finished is set too; success clears running. A
        // caller has to look at finished to know that the work has ended.
        EXPECT_TRUE(transfer.progress().running);
        EXPECT_TRUE(transfer.progress().finished);
        EXPECT_EQ(transfer.result().failure, c.failure);
    }
}

// Each row damages one image and names the failure and the file to be reported. The release is
// chosen so that the damaged image is one the update needs.
TEST_F(Firmware, ImageProblemsAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::uint16_t release;
        std::function<void(const fs::path& files)> damage;
        Failure failure;
        const char* file;
    };
    const auto remove = [](const char* name) {
        // The inner lambda outlives this call, so it has to capture the name by value.
        return [name](const fs::path& f) { fs::remove(f / name); };
    };
    const auto resize = [](const char* name, std::uintmax_t size) {
        return [name, size](const fs::path& f) { fs::resize_file(f / name, size); };
    };
    const Case cases[] = {
        {"boot image missing", 0x0200, remove(firmware::kBootImageName), Failure::ImageMissing,
         firmware::kBootImageName},
        {"application image missing", 0x0200, remove(firmware::kAppImageName),
         Failure::ImageMissing, firmware::kAppImageName},
        {"application image a folder", 2,
         [](const fs::path& f) {
             // The name exists but is not a file that can be read, which is told apart from a
             // missing one.
             fs::remove(f / firmware::kAppImageName);
             fs::create_directory(f / firmware::kAppImageName);
         },
         Failure::ImageUnreadable, firmware::kAppImageName},
        {"application image a FIFO no one writes", 2,
         [](const fs::path& f) {
             // Opening a FIFO for reading normally blocks until someone writes, so without a check
             // of the file's kind this row would hang.
             fs::remove(f / firmware::kAppImageName);
             ASSERT_EQ(mkfifo((f / firmware::kAppImageName).c_str(), 0600), 0);
         },
         Failure::ImageUnreadable, firmware::kAppImageName},
        {"boot image an endless device", 0x0200,
         [](const fs::path& f) {
             // /dev/zero has no end, so code that reads until the end of the file would never
             // finish.
             fs::remove(f / firmware::kBootImageName);
             fs::create_symlink("/dev/zero", f / firmware::kBootImageName);
         },
         Failure::ImageUnreadable, firmware::kBootImageName},
        {"boot image too large", 1, resize(firmware::kBootImageName, firmware::kMaxFileSize + 1),
         Failure::ImageTooLarge, firmware::kBootImageName},
        {"application image one packet too large", 2,
         resize(firmware::kAppImageName, firmware::kMaxImageSize + 52), Failure::ImageTooLarge,
         firmware::kAppImageName},
        {"application image empty", 2, resize(firmware::kAppImageName, 0), Failure::ImageEmpty,
         firmware::kAppImageName},
        {"boot image empty", 0x0300, resize(firmware::kBootImageName, 0), Failure::ImageEmpty,
         firmware::kBootImageName},
        {"application image shorter than a packet", 2, resize(firmware::kAppImageName, 51),
         Failure::ImageTooShort, firmware::kAppImageName},
        {"application image a byte past whole packets", 2,
         resize(firmware::kAppImageName, kAppSize + 1), Failure::ImageOddSize,
         firmware::kAppImageName},
        {"boot image a byte short of whole packets", 1,
         resize(firmware::kBootImageName, kBootSize - 1), Failure::ImageOddSize,
         firmware::kBootImageName},
        {"application image a simulator sample", 2,
         [](const fs::path& f) {
             // Padded to exactly ten packets, so size and shape are valid and the marker at the
             // start is the only reason left to refuse it.
             const std::string marker = firmware::kSampleMarker;
             std::ofstream(f / firmware::kAppImageName, std::ios::binary | std::ios::trunc)
                 << marker << std::string(10 * firmware::kPacketSize - marker.size(), 'x');
         },
         Failure::SampleImage, firmware::kAppImageName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings back both undamaged images, since the row before left one of them broken.
        SetUp();
        c.damage(dir_ / "files");
        connect(c.release);
        firmware::Transfer transfer(vorn);
        const firmware::Result r = transfer.FirmwareUpdate();
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.file, c.file);
        // This also holds when the application image is the bad one and the boot stage would come
        // first: both are checked before the hub is told to leave its application.
        EXPECT_EQ(outline(received()), "");
        EXPECT_EQ(vorn.updating, 1);
        EXPECT_EQ(vorn.acked, 0);
        EXPECT_TRUE(transfer.progress().finished);
    }
}

// The boot image is missing, but a hub at release 2 has no boot stage, so the update does not ask
// for it.
TEST_F(Firmware, ImagesAreNeededOnlyForTheStagesThatRun) {
    fs::remove(dir_ / "files" / firmware::kBootImageName);
    connect(2);
    firmware::Transfer transfer(vorn);
    EXPECT_TRUE(transfer.FirmwareUpdate().ok());
}

TEST_F(Firmware, ASampleImageGoesOutWhenTheLinkIsTheSimulator) {
    const std::string marker = firmware::kSampleMarker;
    std::ofstream(dir_ / "files" / firmware::kAppImageName, std::ios::binary | std::ios::trunc)
        << marker << std::string(10 * firmware::kPacketSize - marker.size(), 'x');
    connect(2);
    firmware::Transfer transfer(vorn);
    // The same kind of file is refused without this setting, as the table of image problems shows.
    transfer.setAllowSampleImages(true);
    EXPECT_TRUE(transfer.FirmwareUpdate().ok());
    EXPECT_EQ(model->release(), 0x0400);
}

TEST_F(Firmware, AHubThatVanishesEndsTheStage) {
    connect(2);
    hubFirmware().vanishAfterPacket(50);
    firmware::Transfer transfer(vorn);
    EXPECT_EQ(transfer.FirmwareUpdate().failure, Failure::LinkLost);
    // Packet 50 is the last thing the hub received; the application stage is not tried again once
    // the link is gone.
    EXPECT_EQ(received().back().command, firmware::kPacket);
    EXPECT_EQ(+received().back().packet, 50u);
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.lost, 1);
    EXPECT_EQ(vorn.updating, 1);
}

// A boot stage counts only when the hub comes back out of the boot loader; one that did
// not complete is run again, and the application stage follows only a complete one.
TEST_F(Firmware, ABootStageThatDidNotCompleteIsRepeated) {
    struct Case {
        const char* label;
        std::function<void(HubFirmware&)> fault;
        const char* wire;
    };
    const Case cases[] = {
        {"cut off at packet 30", [](HubFirmware& h) { h.vanishAfterPacket(30); },
         "4 1 3x31 1 3x119 4 1 3x100 5x613 4"},
        // The first 4 goes to the old application (into the boot loader); the one that
        // ends the boot image is lost, so the hub stays in the boot loader.
        {"its end command lost", [](HubFirmware& h) { h.loseCommand(firmware::kEnd, 1, 1); },
         "4 1 3x119 4 1 3x119 4 1 3x100 5x613 4"},
        // The command into the boot loader lost: the old application answers no start.
        {"the command into the boot loader lost",
         [](HubFirmware& h) { h.loseCommand(firmware::kEnd, 1, 0x0200); },
         "4 1 4 1 3x119 4 1 3x100 5x613 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        connect(0x0200);
        c.fault(hubFirmware());
        firmware::Transfer transfer(vorn);
        const firmware::Result r = transfer.FirmwareUpdate();
        EXPECT_TRUE(r.ok()) << int(r.failure);
        EXPECT_EQ(outline(received()), c.wire);
        EXPECT_EQ(model->release(), 0x0400);
        expectStored(1, boot);
        expectStored(2, app);
    }
}

TEST_F(Firmware, AHubThatNeverTakesTheBootImageFailsWithoutTheApplicationStage) {
    connect(1);
    // Every end command is lost, so the hub stays at release 1 however often the boot image is
    // sent.
    hubFirmware().loseCommand(firmware::kEnd, -1);
    firmware::Transfer transfer(vorn);
    EXPECT_EQ(transfer.FirmwareUpdate().failure, Failure::BootNotTaken);
    // Three attempts at the boot image, then the update gives up. No run of 100 packets follows,
    // so the application stage did not begin.
    EXPECT_EQ(outline(received()), "1 3x119 4 1 3x119 4 1 3x119 4");
    EXPECT_EQ(model->release(), 1);
    EXPECT_EQ(vorn.acked, 0);
    EXPECT_EQ(vorn.updating, 1);
    EXPECT_TRUE(transfer.progress().running);
}

// After the 5 s pause a hub still restarting is searched for, up to 30 s, while the
// progress says it is being waited for.
TEST_F(Firmware, AHubThatTakesLongerToRestartIsWaitedFor) {
    struct Case {
        std::uint16_t release;
        unsigned restartMs;
        Failure failure;
    };
    // The limit is the 5 s pause plus 30 s of searching, 35 s in all: a restart of 34 s is still
    // found, one of 36 s is not.
    const Case cases[] = {
        {0x0200, 6000, Failure::None},
        {2, 6000, Failure::None},  // only the final restart, which the monitor handles
        {0x0300, 34000, Failure::None},
        {0x0300, 36000, Failure::HubNotBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "release 0x" << std::hex << c.release << std::dec
                                        << ", restart " << c.restartMs << " ms");
        connect(c.release);
        hub->setRestartTime(c.restartMs);
        firmware::Transfer transfer(vorn);
        bool waited = false;
        clock.onSleep = [&] {
            // The clock does not really wait, so the hub is told about each pause; without this
            // its restart would never end.
            hub->advance(clock.sleeps().back());
            // The flag is cleared again by the time the update returns, so it has to be sampled
            // during the pauses.
            waited = waited || transfer.progress().waiting;
        };
        const firmware::Result r = transfer.FirmwareUpdate();
        // The callback refers to variables of this row, which are gone when the next one begins.
        clock.onSleep = nullptr;
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_FALSE(transfer.progress().waiting);
        // Release 2 has no restart between stages, so there is nothing to wait for.
        EXPECT_EQ(waited, c.release != 2);
        if (c.failure == Failure::None) {
            EXPECT_EQ(model->release(), 0x0400);
            expectStored(2, app);
        } else {
            EXPECT_EQ(vorn.updating, 1);
            const std::vector<unsigned> pauses = sleeps();
            // Counting just the pauses of the search's own length leaves out the fixed 5 s ones.
            const unsigned searched =
                static_cast<unsigned>(
                    std::count(pauses.begin(), pauses.end(), firmware::kRestartSearchStepMs)) *
                firmware::kRestartSearchStepMs;
            EXPECT_EQ(searched, firmware::kRestartSearchMs);
        }
    }
}

TEST_F(Firmware, NoHubMeansNothingIsSent) {
    connect(2);
    hub->unplug();
    vorn.Read();  // the link goes Down
    firmware::Transfer transfer(vorn);
    // With no link at the start the result is NoHub; LinkLost is for a hub that goes away during
    // the work.
    EXPECT_EQ(transfer.FirmwareUpdate().failure, Failure::NoHub);
    EXPECT_EQ(outline(received()), "");
}

TEST_F(Firmware, AStartWithoutAcknowledgementEndsTheStageAfter1000Reports) {
    auto link = std::make_shared<ScriptedLink>();
    // The scripted link has to list an interface for ReadInput to find and open.
    link->interfaces = {{"scripted:hub", 0x1818, 0x0001, 2}};
    LinkGuard scripted(link);
    vorn.ReadInput();
    firmware::Transfer transfer(vorn);
    EXPECT_EQ(transfer.DownloadAppToApp().failure, Failure::NoStartAck);
    EXPECT_EQ(link->reads(), 1000);
    // The start request goes out once and is not repeated while its acknowledgement is awaited.
    ASSERT_EQ(link->writtenRecords().size(), 1u);
    EXPECT_EQ(link->writtenRecords()[0].command, firmware::kStart);
}

TEST_F(Firmware, ProgressFollowsTheHubThenTheReadBackThenShowsFull) {
    connect(2);
    hubFirmware().loseAck(10);
    hubFirmware().ignoreReadBack(0);
    hubFirmware().ignoreReadBack(300);
    firmware::Transfer transfer(vorn);
    std::vector<std::uint32_t> seen;  // the display's value during each run of pauses
    // The display value is sampled only while the transfer pauses, so each withheld reply makes
    // one stop where it can be seen. Equal values in a row are kept once.
    clock.onSleep = [&] {
        const std::uint32_t p = transfer.progress().packet;
        if (seen.empty() || seen.back() != p) seen.push_back(p);
    };
    ASSERT_TRUE(transfer.DownloadAppToApp().ok());
    // The stops are packet 10 without its acknowledgement, block 0 without its answer, and block
    // 300, where the display still shows 299, the last block that was checked.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{10, 0, 299}));
    EXPECT_EQ(transfer.progress().packetnum.load(), 99u);
    EXPECT_EQ(transfer.progress().packet.load(), 99u);
    EXPECT_EQ(+vorn.in_report.packet, 99u);
}

// What a display that only looks now and then is told: every step to where it really ended,
// a check cut short by a mismatch included, and the time left counting the mode switches.
TEST_F(Firmware, StepsEndWhereTheyReallyEnded) {
    connect(0x0300);
    hubFirmware().corruptReadBack(200, 5);
    firmware::Transfer transfer(vorn);
    std::vector<long long> secondsLeft;  // at each mode switch's pause
    clock.onSleep = [&] {
        // Both the pause into the boot loader and the one after the boot image have this length,
        // which singles them out from the short waits.
        if (clock.sleeps().back() == firmware::kModeSwitchMs)
            secondsLeft.push_back(transfer.timeLeft().count());
    };
    ASSERT_TRUE(transfer.FirmwareUpdate().ok());
    clock.onSleep = nullptr;
    using firmware::StepKind;
    struct Want {
        StepKind kind;
        int transfer;
        bool boot;
        std::uint32_t done, total;
    };
    // The boot image has no check step. The mismatch in block 200 ends the first check at 200 of
    // 613, and the repeat counts as transfer 3. A check carries the number of the transfer it
    // belongs to.
    const Want want[] = {
        {StepKind::Transfer, 1, true, 119, 119}, {StepKind::Transfer, 2, false, 100, 100},
        {StepKind::Check, 2, false, 200, 613},   {StepKind::Transfer, 3, false, 100, 100},
        {StepKind::Check, 3, false, 613, 613},
    };
    const std::vector<firmware::Step> steps = transfer.steps();
    // The sizes have to agree before the loop, which uses the same index in both lists.
    ASSERT_EQ(steps.size(), std::size(want));
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(steps[k].kind, want[k].kind);
        EXPECT_EQ(steps[k].transfer, want[k].transfer);
        EXPECT_EQ(steps[k].boot, want[k].boot);
        EXPECT_EQ(steps[k].done, want[k].done);
        EXPECT_EQ(steps[k].total, want[k].total);
    }
    // Into the boot loader: this pause and the one after the boot image are ahead; then one.
    ASSERT_EQ(secondsLeft.size(), 2u);
    // Two pauses of 5 s are still to come at the first sample, the current one included, and one
    // at the second, so the estimates cannot be below 10 and 5 seconds.
    EXPECT_GE(secondsLeft[0], 10);
    EXPECT_GE(secondsLeft[1], 5);
    EXPECT_LT(secondsLeft[1], secondsLeft[0]);
}

}  // namespace
