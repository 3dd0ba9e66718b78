// A Load the hub's going away cut short, across a restart of the program: kept in the state
// folder, completed on the same hub, ended with a word on another hub or a damaged file.

#include "core/device/pending_load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/base/state_file.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "hub_model.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string tailOf(const SVorn_Flash& c) {
    return {reinterpret_cast<const char*>(flashBytes(c)) + kPresetOffset, kPresetSize};
}

class PendingLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-pending-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        resetPendingLoad();
        model.setConfig(HubModel::demoConfig());
        vorn.reset();
        resetFlash();
    }
    void TearDown() override {
        resetPendingLoad();
        vorn.reset();
        fs::remove_all(root);
    }

    void connectAndRead() {
        vorn.reset();
        ASSERT_TRUE(vorn.GetVornHandle());
        vorn.opened = 1;
        fullReadSequence(vorn);
    }
    // A Load of a preset whose every byte differs from the hub's, cut after n requests.
    void cutLoad(int n) {
        connectAndRead();
        for (std::size_t i = kPresetOffset; i < sizeof flash; ++i) flashBytes(flash)[i] ^= 0x5A;
        loaded = flash;
        hub->vanishAfterWrites(n);
        const bool sent = vorn.SetAll();
        ASSERT_FALSE(sent);
        noteLoad(flash, sent);
        vorn.reset();
    }
    // What a new process starts from: the file on disk and nothing else.
    void restart() {
        const std::string kept = fileBytes(pendingLoadFile());
        resetPendingLoad();
        if (!kept.empty()) std::ofstream(pendingLoadFile(), std::ios::binary) << kept;
        resetFlash();
        vorn.reset();
        resumePendingLoad();
    }
    std::size_t writes() const {
        std::size_t n = 0;
        for (const HidData_t& r : model.received()) n += r.type == 0x12 ? 1 : 0;
        return n;
    }

    TestClock clock;
    fs::path root;
    HubModel model;
    std::shared_ptr<InProcessHub> hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard{hub};
    SVorn_Flash loaded{};
};

TEST_F(PendingLoadTest, ACutLoadIsKeptOnDiskAndCompletedAfterARestartOnTheSameHub) {
    const SVorn_Flash before = model.config();
    cutLoad(18);
    ASSERT_NE(tailOf(model.config()), tailOf(loaded));
    const statefile::ReadResult kept =
        statefile::read(pendingLoadFile(), {{'V', 'H', 'L', 'D'}, 1, sizeof(SVorn_Flash)});
    ASSERT_EQ(kept.status, statefile::Status::Ok) << kept.reason;

    restart();
    EXPECT_TRUE(loadPending());
    hub->plug();
    connectAndRead();
    model.clearReceived();
    completePendingLoad(vorn, flash);
    EXPECT_EQ(writes(), 43u);
    SVorn_Flash now = model.config();
    now.animation = loaded.animation;  // SetAll does not carry the start-up effect
    EXPECT_EQ(tailOf(now), tailOf(loaded));
    EXPECT_NE(tailOf(now), tailOf(before));
    EXPECT_EQ(tailOf(flash), tailOf(loaded)) << "the pages show what the hub holds";
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::Completed);
    EXPECT_FALSE(loadPending());
    EXPECT_FALSE(fs::exists(pendingLoadFile()));
}

// The same hub is the one whose full read gives the same bytes ahead of the preset: what
// a Load changes does not make it another.
TEST_F(PendingLoadTest, WhichHubCountsAsTheSame) {
    struct Case {
        const char* what;
        std::function<void(SVorn_Flash&)> change;
        bool same;
    };
    const Case cases[] = {
        {"the hub as it was cut", [](SVorn_Flash&) {}, true},
        {"another preset's bytes on it", [](SVorn_Flash& c) { c.day_brightness ^= 1; }, true},
        {"another configuration name", [](SVorn_Flash& c) { c.config_name[0] = 'Q'; }, true},
        {"another user name", [](SVorn_Flash& c) { c.user_name[0] ^= 1; }, false},
        {"another distributor", [](SVorn_Flash& c) { c.distributor_name[3] ^= 1; }, false},
        {"another car", [](SVorn_Flash& c) { c.car ^= 1; }, false},
        {"other factory bytes", [](SVorn_Flash& c) { c.reserved_c[2] ^= 1; }, false},
        {"another first factory byte", [](SVorn_Flash& c) { c.reserved_a ^= 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetPendingLoad();
        model.setConfig(HubModel::demoConfig());
        hub->plug();
        cutLoad(5);
        restart();
        SVorn_Flash next = model.config();
        c.change(next);
        model.setConfig(next);
        hub->plug();
        connectAndRead();
        model.clearReceived();
        completePendingLoad(vorn, flash);
        EXPECT_EQ(writes(), c.same ? 43u : 0u);
        EXPECT_EQ(takeLoadOutcome(),
                  c.same ? LoadOutcome::Completed : LoadOutcome::EarlierNotCompleted);
        EXPECT_FALSE(loadPending());
        EXPECT_FALSE(fs::exists(pendingLoadFile()));
    }
}

TEST_F(PendingLoadTest, ALoadThatGoesThroughForgetsTheKeptOne) {
    cutLoad(10);
    hub->plug();
    connectAndRead();
    ASSERT_TRUE(vorn.SetAll());
    noteLoad(flash, true);
    EXPECT_FALSE(loadPending());
    EXPECT_FALSE(fs::exists(pendingLoadFile()));
    restart();
    EXPECT_FALSE(loadPending());
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::None);
}

TEST_F(PendingLoadTest, TheHubGoneAgainDuringTheCompletionKeepsItForTheNextReturn) {
    cutLoad(30);
    restart();
    // Gone during the full read: the image read is no hub's, nothing is decided.
    hub->plug();
    hub->vanishAfterWrites(3);
    connectAndRead();
    ASSERT_EQ(vorn.opened, 0);
    completePendingLoad(vorn, flash);
    EXPECT_TRUE(loadPending());
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::None);
    // Gone during the completion's SetAll.
    hub->plug();
    connectAndRead();
    hub->vanishAfterWrites(7);
    completePendingLoad(vorn, flash);
    EXPECT_TRUE(loadPending());
    EXPECT_TRUE(fs::exists(pendingLoadFile()));
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::None);
    restart();
    hub->plug();
    connectAndRead();
    completePendingLoad(vorn, flash);
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::Completed);
    SVorn_Flash now = model.config();
    now.animation = loaded.animation;
    EXPECT_EQ(tailOf(now), tailOf(loaded));
}

// A kept Load that fails its checks names no hub that could be trusted with it: set
// aside, nothing sent, and the user is told.
TEST_F(PendingLoadTest, ADamagedKeptLoadIsSetAsideAndTold) {
    cutLoad(12);
    std::string bytes = fileBytes(pendingLoadFile());
    bytes[statefile::kHeaderSize + 3] ^= 0x10;
    std::ofstream(pendingLoadFile(), std::ios::binary | std::ios::trunc) << bytes;
    resetFlash();
    resumePendingLoad();
    EXPECT_FALSE(loadPending());
    EXPECT_EQ(takeLoadOutcome(), LoadOutcome::EarlierNotCompleted);
    EXPECT_FALSE(fs::exists(pendingLoadFile()));
    hub->plug();
    connectAndRead();
    model.clearReceived();
    completePendingLoad(vorn, flash);
    EXPECT_EQ(writes(), 0u);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(pendingLoadFile().parent_path()))
        aside += e.path().filename().string().rfind("load.bad-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(aside, 1);
}

}  // namespace
