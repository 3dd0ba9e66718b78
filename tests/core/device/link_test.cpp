// Discovery and the link states.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "core/device/cvorn.h"
#include "inprocess_link.h"
#include "scripted_link.h"

namespace {

// Checks how a hub is picked out of a transport's listing and how ReadInput moves the global vorn
// between searching and connected. Each test builds a transport, hands it to a LinkGuard and then
// drives GetHandle or vorn, reading the outcome from vorn's opened, connected and lost flags or
// from the transport's counters. The last test brings its own transport, whose read blocks on
// request, to show a write finishing on one thread while another sits in a read.
HidInterfaceInfo device(const char* path, std::uint16_t vid, std::uint16_t pid,
                        std::uint16_t rel = 1) {
    return {path, vid, pid, rel};
}

TEST(Discovery, OnlyOtherDevicesGiveNoHubAndAnInvalidHandle) {
    auto link = std::make_shared<ScriptedLink>();
    // The pad shares vendor 0x1818 with the hub and differs only in its product, so matching on
    // the vendor alone would fail here.
    link->interfaces = {device("kbd", 0x046d, 0xc31c), device("pad", 0x1818, 0x0002)};
    LinkGuard guard(link);
    HidHandle handle;
    std::int32_t rev = 77;
    EXPECT_EQ(GetHandle(0x1818, 0x0001, &rev, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(rev, 77);
    EXPECT_EQ(link->opens(), 0);  // attributes come from the listing; nothing is opened
}

TEST(Discovery, AnEmptyListingLeavesTheHandleAsItWas) {
    auto link = std::make_shared<ScriptedLink>();
    LinkGuard guard(link);
    HidHandle handle;
    std::int32_t rev = 0;
    ASSERT_EQ(GetHandle(0x1818, 0x0001, &rev, &handle), 1);
    // The handle has to be set first: starting from null, "left alone" and "cleared" would look
    // the same.
    const HidHandle previous = handle;
    link->interfaces.clear();
    EXPECT_EQ(GetHandle(0x1818, 0x0001, &rev, &handle), 0);
    EXPECT_EQ(handle, previous);
}

TEST(Discovery, TheFirstOfTwoHubsIsTaken) {
    auto link = std::make_shared<ScriptedLink>();
    // The two revisions differ so that 0x0300 in vorn.revision tells which hub was taken.
    link->interfaces = {device("other", 1, 2), device("hub-a", 0x1818, 0x0001, 0x0300),
                        device("hub-b", 0x1818, 0x0001, 0x0400)};
    LinkGuard guard(link);
    EXPECT_TRUE(vorn.GetVornHandle());
    EXPECT_EQ(vorn.revision, 0x0300);
    EXPECT_EQ(link->opens(), 1);
    EXPECT_EQ(vorn.opened, 0);  // GetVornHandle leaves the flags alone
}

// As opened/connected/lost, the flags run 0/0/1 while searching, 1/1/1 once found, 1/0/0 after the
// event is handled and 0/0/1 on the loss.
TEST(LinkStates, PlugUnplugAndReplugRaiseOneConnectEventPerLoss) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard(hub);
    hub->unplug();

    vorn.ReadInput();  // searching, nothing there
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.connected, 0);
    EXPECT_EQ(vorn.lost, 1);

    hub->plug();
    vorn.ReadInput();  // found: connect pending
    EXPECT_EQ(vorn.opened, 1);
    EXPECT_EQ(vorn.connected, 1);
    EXPECT_EQ(vorn.lost, 1);
    EXPECT_EQ(vorn.revision, 0x0400);

    // With lost still 1 from the search, the check after the unplug would pass without a new loss.
    vorn.connected = 0;  // the window thread handles the event
    vorn.lost = 0;
    vorn.ReadInput();  // a liveness read
    EXPECT_EQ(vorn.opened, 1);
    EXPECT_EQ(vorn.lost, 0);

    hub->unplug();
    vorn.ReadInput();  // the read fails: Down
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.connected, 0);
    EXPECT_EQ(vorn.lost, 1);

    hub->plug();
    vorn.ReadInput();
    EXPECT_EQ(vorn.connected, 1);
    EXPECT_EQ(vorn.lost, 1);
}

TEST(LinkStates, TheInputReportIdIsStoredButHasNoEffect) {
    auto link = std::make_shared<ScriptedLink>();
    LinkGuard guard(link);
    ASSERT_TRUE(vorn.GetVornHandle());
    Report r = readResponse(6, {4});
    r[0] = 0x5A;
    link->queueInput(r);
    vorn.GetAnimation();
    EXPECT_EQ(vorn.in_report_id, 0x5A);
    EXPECT_EQ(flash.animation, 4);
}

// A device whose read blocks until the test lets it go.
class BlockingLink final : public HidTransport {
  public:
    // Guards reading and release; writes is atomic instead, because write() takes no lock.
    std::mutex m;
    std::condition_variable cv;
    bool reading = false;
    bool release = false;
    std::atomic<int> writes{0};

    std::vector<HidInterfaceInfo> list() override { return {{"blocking", 0x1818, 0x0001, 0x0400}}; }
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo&, int* = nullptr) override;
};

class BlockingDevice final : public HidDevice {
  public:
    explicit BlockingDevice(BlockingLink& l) : link(l) {}
    ReadStatus read(std::uint8_t* report, int) override {
        std::unique_lock<std::mutex> lock(link.m);
        link.reading = true;
        link.cv.notify_all();
        // Waiting gives up the mutex, so the test can set release; it stays true, and later reads
        // return at once.
        link.cv.wait(lock, [&] { return link.release; });
        std::fill(report, report + kReportSize, 0);
        return ReadStatus::Ok;
    }
    bool write(const std::uint8_t*) override {
        ++link.writes;
        return true;
    }
    BlockingLink& link;
};

std::unique_ptr<HidDevice> BlockingLink::open(const HidInterfaceInfo&, int*) {
    return std::make_unique<BlockingDevice>(*this);
}

TEST(LinkStates, WritesDoNotWaitBehindTheIdleRead) {
    auto link = std::make_shared<BlockingLink>();
    LinkGuard guard(link);
    // This call must connect without reading: release is still false, so a read would block the
    // test itself.
    vorn.ReadInput();
    ASSERT_EQ(vorn.opened, 1);
    std::thread monitor([] { vorn.ReadInput(); });  // the idle liveness read, blocked
    {
        std::unique_lock<std::mutex> lock(link->m);
        // Without this wait the write could run before the read has begun and prove nothing.
        link->cv.wait(lock, [&] { return link->reading; });
    }
    auto write = std::async(std::launch::async, [] { return vorn.SetCar(1); });
    // Only recorded here: an ASSERT failing now would return with monitor still joinable, which
    // terminates the program.
    const bool done = write.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(link->m);
        link->release = true;
    }
    link->cv.notify_all();
    monitor.join();
    ASSERT_TRUE(done) << "the write waited behind the blocked read";
    EXPECT_TRUE(write.get());
    EXPECT_EQ(link->writes, 1);
}

}  // namespace
