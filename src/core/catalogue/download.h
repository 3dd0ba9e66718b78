#pragma once
// Fetches a fresh catalogue from the file server into the files folder. What it writes
// takes effect at the next start; the loaded catalogue never changes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

enum class DownloadResult {
    Off,              // no server configured
    CatalogueFailed,  // a catalogue request failed, or the reply was no usable catalogue
    Unchanged,        // same number of cars as loaded: no car file fetched
    Updated,          // every car's file fetched and every car folder made
    CarFailed,        // a car's request failed: the pass ended there
    Stopped,          // the pass's time budget ran out, or it was told to stop
};

// The whole download has one time budget; a pass also ends soon after stop turns true.
inline constexpr std::chrono::seconds kDownloadBudget{60};

struct DownloadLimits {
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + kDownloadBudget;
    const std::atomic<bool>* stop = nullptr;

    static DownloadLimits within(std::chrono::milliseconds budget,
                                 const std::atomic<bool>* stop = nullptr);
};

// The server's base URL: VORN_HUB_SERVER when set, else the build's default. Empty: off.
std::string catalogueServer();

// One whole download pass, synchronously. loadedCount is the number of cars loaded at
// this start. Every file is replaced only by a complete reply with an HTTP success status
// and the shape of its kind (isCatalogueShape, isCarListShape). With the same car count,
// only the cars that have no usable list in files or in shipped (the shipped copies, when
// installed) are fetched, unless the last pass did not complete: then every car's list is,
// until one pass completes.
DownloadResult downloadPass(const std::string& server, const std::filesystem::path& files,
                            std::int32_t loadedCount, const std::filesystem::path& shipped = {},
                            const DownloadLimits& limits = {});

// The download thread's body: one pass of downloadPass that nothing it meets can end the
// program with.
void DownloadThread(const std::string& server, const std::filesystem::path& files,
                    std::int32_t loadedCount, const std::filesystem::path& shipped = {},
                    const DownloadLimits& limits = {});

// Starts DownloadThread on a thread of its own at the highest priority it can get, and
// returns at once. Does nothing while an earlier download thread is still there. The
// server, the files folder and the car count (CfunctionList::car_number) are taken as this
// call finds them: the thread never reads what the window thread owns.
// With a gate, the thread waits for it (at most kGateWait) before it begins: loading
// libcurl holds up every thread start in the process while it runs, so a window holds the
// download back until its first frame is on screen.
void StartDownload(std::shared_future<void> gate = {});
inline constexpr std::chrono::milliseconds kGateWait{3000};

// Tells the download thread to stop and waits for it at most wait. True when it has ended
// (or none ran); false when it was left behind, which loses nothing: every file it writes is
// replaced whole or not at all. Called when the window has closed.
inline constexpr std::chrono::milliseconds kAbandonWait{1500};
bool abandonDownload(std::chrono::milliseconds wait = kAbandonWait);

// Waits for the download thread to end, however long its budget lets it run.
void waitForDownload();
