/*
 * Opens libcurl at run time and forwards calls to it through function pointers looked up by name.
 * CurlLibrary::get loads the library, binds the pointers and runs the global initialisation, in
 * that order, so an object it hands out has no null pointer. The other methods rely on that and
 * call through without checking.
 */
#include "core/catalogue/curl_library.h"

#include <dlfcn.h>

#include "core/base/log.h"

namespace {

// Its ABI has kept this name since 7.16; the options used need 7.85.
constexpr const char* kCurlLibrary = "libcurl.so.4";

template <class Function>
bool bindOne(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) vlog::info("download: %s has no %s", kCurlLibrary, name);
    return function != nullptr;
}

}  // namespace

// The chain stops at the first missing symbol and leaves the later pointers null, so after false
// the object must not be used.
bool CurlLibrary::bind(void* library) {
    return bindOne(library, "curl_global_init", global_init_) &&
           bindOne(library, "curl_easy_init", easy_init_) &&
           bindOne(library, "curl_easy_setopt", easy_setopt_) &&
           bindOne(library, "curl_easy_perform", easy_perform_) &&
           bindOne(library, "curl_easy_getinfo", easy_getinfo_) &&
           bindOne(library, "curl_easy_escape", easy_escape_) &&
           bindOne(library, "curl_easy_strerror", easy_strerror_) &&
           bindOne(library, "curl_free", free_) &&
           bindOne(library, "curl_easy_cleanup", easy_cleanup_);
}

const CurlLibrary* CurlLibrary::get() {
    // The static's initialiser runs once even when threads race here, and a failure sticks: later
    // calls return nullptr without another try.
    static const CurlLibrary* const library = []() -> const CurlLibrary* {
        void* handle = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            vlog::info("download: cannot load %s: %s", kCurlLibrary, dlerror());
            return nullptr;
        }
        static CurlLibrary curl;
        if (!curl.bind(handle)) return nullptr;
        if (curl.global_init_(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            vlog::info("download: %s did not initialise", kCurlLibrary);
            return nullptr;
        }
        return &curl;
    }();
    return library;
}

CURLcode CurlLibrary::setOption(CURL* curl, CURLoption option, long value) const {
    return easy_setopt_(curl, option, value);
}

// curl_easy_setopt is variadic and converts nothing: where long has 32 bits, a plain long would be
// misread by a 64-bit option.
CURLcode CurlLibrary::setLargeOption(CURL* curl, CURLoption option, curl_off_t value) const {
    return easy_setopt_(curl, option, value);
}

CURLcode CurlLibrary::setOption(CURL* curl, CURLoption option, const void* value) const {
    return easy_setopt_(curl, option, value);
}

CURLcode CurlLibrary::setOption(CURL* curl, CURLoption option, curl_write_callback value) const {
    return easy_setopt_(curl, option, value);
}

CURLcode CurlLibrary::setOption(CURL* curl, CURLoption option, curl_xferinfo_callback value) const {
    return easy_setopt_(curl, option, value);
}

// A failed query gives 0, which falls outside 200 to 299 and so counts as no success.
long CurlLibrary::responseCode(CURL* curl) const {
    long status = 0;
    if (easy_getinfo_(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return status;
}

std::string CurlLibrary::escape(CURL* curl, const std::string& text) const {
    char* escaped = easy_escape_(curl, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) return {};
    std::string result(escaped);
    // libcurl allocated the buffer, so it is copied first and then released with curl_free.
    free_(escaped);
    return result;
}
