#include "core/catalogue/download.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/thread_priority.h"
#include "core/base/zfile.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/function_list.h"
#include "core/catalogue/json_tokens.h"

#ifndef VORN_DEFAULT_SERVER
#define VORN_DEFAULT_SERVER ""
#endif

namespace {

constexpr const char* kHandlerPath = "/ASHX/DownloadFile_ENHandler.ashx";
constexpr const char* kCatalogueCopy = "garage1.json";
constexpr const char* kCatalogueFile = "garage.json";

// Bounds that keep a stalled or hostile server from holding the process open at exit.
constexpr long kConnectTimeoutS = 15;
constexpr long kStallTimeoutS = 30;
constexpr long kTotalTimeoutS = 120;
constexpr std::size_t kMaxReply = 16u << 20;
constexpr long kMaxRedirects = 5;

// libcurl is opened by the first download, on the download thread: linked into the
// program, it and the TLS libraries under it cost every start several milliseconds and
// megabytes before main. Its ABI has kept this name since 7.16.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_escape) easy_escape = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

template <class Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library's functions, loaded and initialised once; nullptr when it cannot be had.
// It stays loaded: its TLS libraries clean up at exit.
const CurlApi* curlApi() {
    static const CurlApi* const api = []() -> const CurlApi* {
        void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static CurlApi c;
        const bool bound = bind(library, "curl_global_init", c.global_init) &&
                           bind(library, "curl_easy_init", c.easy_init) &&
                           bind(library, "curl_easy_setopt", c.easy_setopt) &&
                           bind(library, "curl_easy_perform", c.easy_perform) &&
                           bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
                           bind(library, "curl_easy_escape", c.easy_escape) &&
                           bind(library, "curl_free", c.free) &&
                           bind(library, "curl_easy_cleanup", c.easy_cleanup);
        if (!bound || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &c;
    }();
    return api;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kMaxReply) return 0;
    body->append(data, n);
    return n;
}

class HttpClient {
  public:
    HttpClient() : api_(curlApi()), curl_(api_ ? api_->easy_init() : nullptr) {
        if (curl_ == nullptr) return;
        api_->easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        api_->easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        api_->easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        api_->easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
        api_->easy_setopt(curl_, CURLOPT_MAXREDIRS, kMaxRedirects);
        api_->easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        api_->easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        api_->easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        api_->easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api_->easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
        api_->easy_setopt(curl_, CURLOPT_TIMEOUT, kTotalTimeoutS);
        api_->easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReply));
        api_->easy_setopt(curl_, CURLOPT_USERAGENT, "Vorn-Hub-Studio");
        // The logged-on user's own credentials where the platform has them (a Kerberos
        // ticket, say): the empty user name asks for those, and without Basic among the
        // methods no password is ever sent.
        api_->easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
        api_->easy_setopt(curl_, CURLOPT_USERPWD, ":");
    }
    ~HttpClient() {
        if (curl_ != nullptr) api_->easy_cleanup(curl_);
    }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool ready() const { return curl_ != nullptr; }

    // The whole reply of a GET, or nullopt for any transfer failure or non-2xx status.
    std::optional<std::string> get(const std::string& url) {
        body_.clear();
        api_->easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (api_->easy_perform(curl_) != CURLE_OK) return std::nullopt;
        long status = 0;
        api_->easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return std::nullopt;
        return std::move(body_);
    }

    std::string escape(const std::string& text) {
        char* escaped = api_->easy_escape(curl_, text.data(), static_cast<int>(text.size()));
        if (escaped == nullptr) return {};
        std::string result(escaped);
        api_->free(escaped);
        return result;
    }

  private:
    const CurlApi* api_;
    CURL* curl_;
    std::string body_;
};

bool saveReply(const std::filesystem::path& path, const std::string& body) {
    return replaceFile(path, body.data(), body.size());
}

std::string stripTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

struct DownloadThreadSlot {
    std::mutex mutex;
    std::thread thread;
    ~DownloadThreadSlot() {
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

DownloadResult downloadPass(const std::string& server, const std::filesystem::path& files,
                            std::int32_t loadedCount) {
    const std::string base = stripTrailingSlashes(server);
    if (base.empty()) return DownloadResult::Off;
    std::error_code ec;
    std::filesystem::create_directories(files, ec);

    HttpClient client;
    if (!client.ready()) return DownloadResult::CatalogueFailed;
    const std::string catalogueUrl = base + kHandlerPath;

    const std::optional<std::string> copy = client.get(catalogueUrl);
    if (!copy) return DownloadResult::CatalogueFailed;
    saveReply(files / kCatalogueCopy, *copy);

    const std::optional<std::string> catalogue = client.get(catalogueUrl);
    if (!catalogue) return DownloadResult::CatalogueFailed;
    JsonTokens tokens(*catalogue);
    const std::int32_t count = scanCount(tokens);
    // A reply that lists no car would leave the next start with nothing to offer.
    if (count <= 0) return DownloadResult::CatalogueFailed;
    if (!saveReply(files / kCatalogueFile, *catalogue)) return DownloadResult::CatalogueFailed;
    if (count == loadedCount) return DownloadResult::Unchanged;

    for (std::int32_t i = 0; i < count; ++i) {
        if (!tokens.scanTo("ID")) break;
        const std::string id = tokens.readText();
        if (!tokens.scanTo("CarTypeName")) break;
        const std::string name = tokens.readText();
        if (!isValidCarName(name)) continue;
        if (!id.empty()) {
            const std::optional<std::string> list =
                client.get(catalogueUrl + "?id=" + client.escape(id));
            if (!list) return DownloadResult::CarFailed;
            // A reply that is not JSON would read as an empty list: keep the old one.
            if (JsonTokens(*list).wellFormed()) saveReply(files / (name + ".json"), *list);
        }
        const std::filesystem::path folder = files / name;
        if (!std::filesystem::is_directory(folder, ec))
            std::filesystem::create_directory(folder, ec);
    }
    return DownloadResult::Updated;
}

void DownloadThread(const std::string& server, const std::filesystem::path& files,
                    std::int32_t loadedCount) {
    raiseThreadPriority();
    // Failures are not shown on screen; the log keeps them.
    try {
        const DownloadResult result = downloadPass(server, files, loadedCount);
        if (result == DownloadResult::CatalogueFailed || result == DownloadResult::CarFailed)
            vlog::info("catalogue download from %s: %s; the next start tries again", server.c_str(),
                       result == DownloadResult::CarFailed ? "a car's list could not be fetched"
                                                           : "no usable catalogue came back");
    } catch (const std::exception& e) {
        // Nothing the download meets may end the program; the next start retries.
        vlog::info("catalogue download ended: %s", e.what());
    } catch (...) {
        vlog::info("catalogue download ended by an unknown error");
    }
}

void StartDownload(std::shared_future<void> gate) {
    DownloadThreadSlot& slot = downloadThreadSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.thread.joinable()) return;
    try {
        // Everything the thread needs is taken now: it shares nothing with the window.
        slot.thread = std::thread([gate = std::move(gate), server = catalogueServer(),
                                   files = userFilesDir(), loaded = CfunctionList::car_number] {
            if (gate.valid()) gate.wait_for(kGateWait);
            DownloadThread(server, files, loaded);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the program runs on with the catalogue it loaded.
    }
}

void waitForDownload() {
    DownloadThreadSlot& slot = downloadThreadSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.thread.joinable()) slot.thread.join();
}
