#include "core/catalogue/download.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/thread_priority.h"
#include "core/base/zfile.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/curl_library.h"
#include "core/catalogue/function_list.h"
#include "core/catalogue/json_tokens.h"

#ifndef VORN_DEFAULT_SERVER
#define VORN_DEFAULT_SERVER ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHandlerPath = "/ASHX/DownloadFile_ENHandler.ashx";
constexpr const char* kCatalogueCopy = "garage1.json";
constexpr const char* kCatalogueFile = "garage.json";
// Present from the moment a pass replaces garage.json until that pass has fetched every list
// it meant to: a pass cut in between leaves it, and the next one then fetches every list.
constexpr const char* kPassMark = "garage.pending";

// Bounds that keep a stalled or hostile server from holding the process open at exit.
constexpr long kConnectTimeoutS = 15;
constexpr long kStallTimeoutS = 30;
constexpr long kMaxRedirects = 5;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kMaxCatalogueFile) return 0;
    body->append(data, n);
    return n;
}

// libcurl calls this at least once a second, even while nothing arrives: a non-zero
// answer ends the transfer.
int stopCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* limits = static_cast<const DownloadLimits*>(user);
    if (limits->stop != nullptr && limits->stop->load()) return 1;
    return Clock::now() >= limits->deadline ? 1 : 0;
}

class HttpClient {
  public:
    explicit HttpClient(const DownloadLimits& limits)
        : limits_(limits), lib_(CurlLibrary::get()), curl_(lib_ ? lib_->easyInit() : nullptr) {
        if (curl_ == nullptr) return;
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_WRITEFUNCTION, collect);
        set(CURLOPT_WRITEDATA, &body_);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, stopCheck);
        set(CURLOPT_XFERINFODATA, &limits_);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
        lib_->setLargeOption(curl_, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(kMaxCatalogueFile));
        set(CURLOPT_USERAGENT, "Vorn-Hub-Studio");
        // The logged-on user's own credentials where the platform has them (a Kerberos
        // ticket, say): the empty user name asks for those, and without Basic among the
        // methods no password is ever sent.
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        set(CURLOPT_USERPWD, ":");
    }
    ~HttpClient() {
        if (curl_ != nullptr) lib_->easyCleanup(curl_);
    }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool ready() const { return curl_ != nullptr; }

    // The whole reply of a GET, or nullopt for any transfer failure, non-2xx status, the
    // pass's budget running out or the pass being stopped.
    std::optional<std::string> get(const std::string& url) {
        body_.clear();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits_.deadline - Clock::now());
        if (left.count() <= 0 || stopped()) return std::nullopt;
        // The budget bounds the whole pass; each request gets what is left of it.
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        set(CURLOPT_URL, url.c_str());
        const CURLcode rc = lib_->perform(curl_);
        if (rc != CURLE_OK) {
            // The budget's own timeout may fire a little before the deadline.
            budget_spent_ = rc == CURLE_ABORTED_BY_CALLBACK ||
                            (rc == CURLE_OPERATION_TIMEDOUT &&
                             Clock::now() + std::chrono::milliseconds(100) >= limits_.deadline);
            vlog::info("download: %s: %s", url.c_str(), lib_->errorText(rc));
            return std::nullopt;
        }
        const long status = lib_->responseCode(curl_);
        if (status < 200 || status > 299) {
            vlog::info("download: %s: HTTP status %ld", url.c_str(), status);
            return std::nullopt;
        }
        return std::move(body_);
    }

    // Whether the pass was told to stop or its budget has run out.
    bool stopped() const {
        return budget_spent_ || (limits_.stop != nullptr && limits_.stop->load()) ||
               Clock::now() >= limits_.deadline;
    }

    std::string escape(const std::string& text) { return lib_->escape(curl_, text); }

  private:
    template <class Value>
    void set(CURLoption option, Value value) {
        if (lib_->setOption(curl_, option, value) != CURLE_OK)
            vlog::debug("download: option %d not taken", static_cast<int>(option));
    }

    const DownloadLimits limits_;
    const CurlLibrary* lib_;
    CURL* curl_;
    std::string body_;
    bool budget_spent_ = false;
};

bool saveReply(const std::filesystem::path& path, const std::string& body) {
    if (replaceFile(path, body.data(), body.size())) return true;
    vlog::info("download: could not write %s: %s", path.c_str(), vlog::errnoText(errno).c_str());
    return false;
}

void makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    if (!std::filesystem::create_directory(folder, ec) && ec)
        vlog::info("download: could not make %s: %s", folder.c_str(), ec.message().c_str());
}

std::string stripTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Whether the next start has a usable list for this car, in the files folder or shipped.
bool hasCarList(const std::filesystem::path& files, const std::filesystem::path& shipped,
                const std::string& name) {
    for (const std::filesystem::path& dir : {files, shipped}) {
        if (dir.empty()) continue;
        const std::optional<std::string> text = readTextFile(dir / (name + ".json"));
        if (text && isCarListShape(*text)) return true;
    }
    return false;
}

// The running thread and what it shares with the one that stops it. The state is shared,
// so a thread left behind at exit never touches a destroyed object.
struct DownloadState {
    std::atomic<bool> stop{false};
    std::promise<void> done;
};

struct DownloadThreadSlot {
    std::mutex mutex;
    std::thread thread;
    std::shared_ptr<DownloadState> state;
    std::shared_future<void> done;
    ~DownloadThreadSlot() {
        if (state) state->stop = true;
        if (thread.joinable()) thread.join();
    }
};

DownloadThreadSlot& downloadThreadSlot() {
    static DownloadThreadSlot slot;
    return slot;
}

}  // namespace

std::string catalogueServer() {
    const char* value = std::getenv("VORN_HUB_SERVER");
    return value != nullptr ? std::string(value) : std::string(VORN_DEFAULT_SERVER);
}

DownloadLimits DownloadLimits::within(std::chrono::milliseconds budget,
                                      const std::atomic<bool>* stop) {
    return DownloadLimits{Clock::now() + budget, stop};
}

DownloadResult downloadPass(const std::string& server, const std::filesystem::path& files,
                            std::int32_t loadedCount, const std::filesystem::path& shipped,
                            const DownloadLimits& limits) {
    const std::string base = stripTrailingSlashes(server);
    if (base.empty()) return DownloadResult::Off;
    std::error_code ec;
    std::filesystem::create_directories(files, ec);
    if (ec) vlog::info("download: could not make %s: %s", files.c_str(), ec.message().c_str());

    HttpClient client(limits);
    if (!client.ready()) {
        vlog::info("download: no HTTP client");
        return DownloadResult::CatalogueFailed;
    }
    const auto failed = [&](DownloadResult otherwise) {
        return client.stopped() ? DownloadResult::Stopped : otherwise;
    };
    const std::string catalogueUrl = base + kHandlerPath;

    const std::optional<std::string> copy = client.get(catalogueUrl);
    if (!copy) return failed(DownloadResult::CatalogueFailed);
    // A reply that is no catalogue (an error page, a car list, nothing) replaces nothing.
    if (!isCatalogueShape(*copy)) {
        vlog::info("download: the catalogue reply is not a catalogue, files kept");
        return DownloadResult::CatalogueFailed;
    }
    saveReply(files / kCatalogueCopy, *copy);

    const std::optional<std::string> catalogue = client.get(catalogueUrl);
    if (!catalogue) return failed(DownloadResult::CatalogueFailed);
    if (!isCatalogueShape(*catalogue)) {
        vlog::info("download: the catalogue reply is not a catalogue, files kept");
        return DownloadResult::CatalogueFailed;
    }
    JsonTokens tokens(*catalogue);
    const std::int32_t count = scanCount(tokens);
    const std::filesystem::path mark = files / kPassMark;
    // With the same count and the last pass complete, only the lists the next start would
    // miss are fetched; after a pass that was cut, every list is, since the cut pass may
    // have left old lists of a catalogue that has changed since.
    const bool sameCount = count == loadedCount;
    const bool lastPassCut = std::filesystem::exists(std::filesystem::symlink_status(mark, ec));
    const bool fetchAll = !sameCount || lastPassCut;
    if (lastPassCut) vlog::info("download: the last pass did not complete, every list fetched");
    if (!saveReply(mark, "")) return DownloadResult::CatalogueFailed;
    if (!saveReply(files / kCatalogueFile, *catalogue)) return DownloadResult::CatalogueFailed;

    bool fetched = false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!tokens.scanTo("ID")) break;
        const std::string id = tokens.readText();
        if (!tokens.scanTo("CarTypeName")) break;
        const std::string name = tokens.readText();
        if (name.find('\0') != std::string::npos) {
            vlog::info("download: car %d has a name that is not valid UTF-8, skipped", i);
            continue;
        }
        if (!isValidCarName(name)) {
            vlog::info("download: car %d has a name that cannot be a file name, skipped", i);
            continue;
        }
        if (!fetchAll && hasCarList(files, shipped, name)) continue;
        const std::optional<std::string> list =
            client.get(catalogueUrl + "?id=" + client.escape(id));
        if (!list) return failed(DownloadResult::CarFailed);
        fetched = true;
        if (isCarListShape(*list)) {
            saveReply(files / (name + ".json"), *list);
        } else {
            vlog::info("download: the reply for car %d is no function list, its file kept", i);
        }
        makeFolder(files / name);
    }
    if (!std::filesystem::remove(mark, ec) && ec)
        vlog::info("download: could not remove %s: %s", mark.c_str(), ec.message().c_str());
    return sameCount && !fetched ? DownloadResult::Unchanged : DownloadResult::Updated;
}

void DownloadThread(const std::string& server, const std::filesystem::path& files,
                    std::int32_t loadedCount, const std::filesystem::path& shipped,
                    const DownloadLimits& limits) {
    raiseThreadPriority();
    // Failures are not shown on screen; the log keeps them.
    try {
        const DownloadResult result = downloadPass(server, files, loadedCount, shipped, limits);
        if (result == DownloadResult::Stopped) vlog::info("download: stopped before its end");
        if (result == DownloadResult::CatalogueFailed || result == DownloadResult::CarFailed)
            vlog::info("catalogue download from %s: %s; the next start tries again", server.c_str(),
                       result == DownloadResult::CarFailed ? "a car's list could not be fetched"
                                                           : "no usable catalogue came back");
    } catch (const std::exception& e) {
        // Nothing the download meets may end the program; the next start retries.
        vlog::info("download: ended by an exception: %s", e.what());
    } catch (...) {
        vlog::info("download: ended by an unknown exception");
    }
}

void StartDownload(std::shared_future<void> gate) {
    DownloadThreadSlot& slot = downloadThreadSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.thread.joinable()) return;
    auto state = std::make_shared<DownloadState>();
    std::shared_future<void> done = state->done.get_future().share();
    try {
        // Everything the thread needs is taken now: it shares nothing with the window.
        slot.thread = std::thread([gate = std::move(gate), state, server = catalogueServer(),
                                   files = userFilesDir(), shipped = shippedFilesDir(),
                                   loaded = CfunctionList::car_number] {
            // The budget starts now, so the gate's wait counts in it.
            const DownloadLimits limits = DownloadLimits::within(kDownloadBudget, &state->stop);
            // In short steps, so a window closed before its first frame is not waited for.
            const auto gateEnd = Clock::now() + kGateWait;
            while (gate.valid() && !state->stop && Clock::now() < gateEnd &&
                   gate.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            }
            DownloadThread(server, files, loaded,
                           shipped == files ? std::filesystem::path() : shipped, limits);
            state->done.set_value();
        });
        slot.state = std::move(state);
        slot.done = std::move(done);
    } catch (const std::system_error& e) {
        vlog::info("download: no thread: %s", e.what());
    }
}

bool abandonDownload(std::chrono::milliseconds wait) {
    DownloadThreadSlot& slot = downloadThreadSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.thread.joinable()) return true;
    slot.state->stop = true;
    if (slot.done.wait_for(wait) == std::future_status::ready) {
        slot.thread.join();
        return true;
    }
    // Its files are replaced whole or not at all: leaving it behind loses nothing.
    vlog::info("download: still running at exit, left behind");
    slot.thread.detach();
    return false;
}

void waitForDownload() {
    DownloadThreadSlot& slot = downloadThreadSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.thread.joinable()) slot.thread.join();
}
