#pragma once
// Decodes pictures on helper threads while the window thread builds the window, and hands
// each to loadPicture's cache, so that loadPicture finds it decoded. Decoding the large
// PNGs one after another on the window thread would hold up the first frame. Pictures with
// a current decoded copy beside them (picture_map.h) are only mapped, and need no helper:
// threads are started only for the others.
//
// One preload is current at a time (the main window's). Window thread only, except for
// the helpers' own decoding.

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PicturePreload {
  public:
    explicit PicturePreload(std::vector<std::string> names);
    ~PicturePreload();
    PicturePreload(const PicturePreload&) = delete;
    PicturePreload& operator=(const PicturePreload&) = delete;

    // Waits for the decode of each of names and hands them to the cache.
    void install(const std::vector<std::string>& names);

    // Whether loadPicture(name) returns without decoding on the window thread: true once
    // the current preload has decoded it (it is then in the cache), and for a name that no
    // preload is decoding.
    static bool ready(const std::string& name);

  private:
    struct Slot {
        std::string name;
        QImage image;
        std::atomic<bool> decoded{false};
        bool handedOver = false;
    };

    void decode(std::size_t i);
    void work();
    Slot* find(const std::string& name);
    void handOver(Slot& slot);

    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    int helpers_ = 0;
    // The helpers that have finished; a std:: primitive so ThreadSanitizer sees the wait.
    std::mutex finished_mutex_;
    std::condition_variable finished_cv_;
    int finished_ = 0;
};
