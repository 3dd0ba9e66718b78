#pragma once
// libcurl, opened by the first download on the download thread instead of linked into the
// program: linked, it and the TLS libraries under it cost every start about 17 ms and 5 MiB
// before the first frame (bench/bench_startup). Every call into it goes through here.

#include <curl/curl.h>

#include <string>

class CurlLibrary {
  public:
    // The library, loaded and initialised once; nullptr when it cannot be had. It stays
    // loaded: its TLS libraries clean up at exit.
    static const CurlLibrary* get();

    CURL* easyInit() const { return easy_init_(); }
    void easyCleanup(CURL* curl) const { easy_cleanup_(curl); }
    CURLcode perform(CURL* curl) const { return easy_perform_(curl); }
    const char* errorText(CURLcode code) const { return easy_strerror_(code); }

    // One option of each kind of value that the download sets.
    CURLcode setOption(CURL* curl, CURLoption option, long value) const;
    CURLcode setOption(CURL* curl, CURLoption option, const void* value) const;
    CURLcode setOption(CURL* curl, CURLoption option, curl_write_callback value) const;
    CURLcode setOption(CURL* curl, CURLoption option, curl_xferinfo_callback value) const;

    // The options named ..._LARGE take a curl_off_t, which may be long itself.
    CURLcode setLargeOption(CURL* curl, CURLoption option, curl_off_t value) const;

    long responseCode(CURL* curl) const;
    // The text percent-encoded for a URL; empty when libcurl cannot.
    std::string escape(CURL* curl, const std::string& text) const;

  private:
    CurlLibrary() = default;
    bool bind(void* library);

    decltype(&curl_global_init) global_init_ = nullptr;
    decltype(&curl_easy_init) easy_init_ = nullptr;
    decltype(&curl_easy_setopt) easy_setopt_ = nullptr;
    decltype(&curl_easy_perform) easy_perform_ = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo_ = nullptr;
    decltype(&curl_easy_escape) easy_escape_ = nullptr;
    decltype(&curl_easy_strerror) easy_strerror_ = nullptr;
    decltype(&curl_free) free_ = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup_ = nullptr;
};
