#include "gui/widgets/picture_preload.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <thread>

#include "gui/widgets/my_label.h"
#include "gui/widgets/picture_map.h"

namespace {
constexpr unsigned kMaxThreads = 4;

PicturePreload* current = nullptr;

// The key loadPicture caches a picture under: the file it reads at the screens' ratio.
QString cacheKey(const std::string& name) { return picturePath(name); }
}  // namespace

PicturePreload::PicturePreload(std::vector<std::string> names) {
    std::size_t toDecode = 0;
    for (std::string& name : names) {
        slots_.push_back(std::make_unique<Slot>());
        Slot& slot = *slots_.back();
        slot.name = std::move(name);
        // A picture with a current decoded copy is only mapped: no helper needed for it.
        slot.image = mapPicture(cacheKey(slot.name));
        if (slot.image.isNull())
            ++toDecode;
        else
            slot.decoded = true;
    }
    current = this;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    helpers_ = static_cast<int>(std::min<std::size_t>({toDecode, kMaxThreads, cores}));
    // On Qt's own pool: an image converted there is converted on that thread, not spread
    // over a dozen more threads started for it.
    for (int i = 0; i < helpers_; ++i) {
        QThreadPool::globalInstance()->start([this] {
            work();
            std::lock_guard<std::mutex> lock(finished_mutex_);
            ++finished_;
            finished_cv_.notify_all();
        });
    }
}

PicturePreload::~PicturePreload() {
    stop_ = true;
    std::unique_lock<std::mutex> lock(finished_mutex_);
    finished_cv_.wait(lock, [this] { return finished_ == helpers_; });
    if (current == this) current = nullptr;
}

void PicturePreload::decode(std::size_t i) {
    Slot& slot = *slots_[i];
    // In the format the window's pixmaps use, so that handing it over copies nothing.
    slot.image =
        decodePicture(cacheKey(slot.name)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    slot.decoded = true;
}

void PicturePreload::work() {
    for (std::size_t i = next_++; i < slots_.size() && !stop_; i = next_++) {
        if (!slots_[i]->decoded) decode(i);
    }
}

PicturePreload::Slot* PicturePreload::find(const std::string& name) {
    for (const auto& slot : slots_) {
        if (slot->name == name) return slot.get();
    }
    return nullptr;
}

void PicturePreload::handOver(Slot& slot) {
    if (slot.handedOver) return;
    slot.handedOver = true;
    if (!slot.image.isNull()) {
        const QString key = cacheKey(slot.name);
        slot.image.setDevicePixelRatio(pictureScale(key));
        QPixmapCache::insert(key, pictureToPixmap(std::move(slot.image)));
    }
    slot.image = QImage();
}

void PicturePreload::install(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        Slot* slot = find(name);
        if (!slot) continue;
        // The window thread takes on pictures no helper has started while it waits.
        while (!slot->decoded) {
            const std::size_t i = next_++;
            if (i >= slots_.size())
                std::this_thread::yield();
            else if (!slots_[i]->decoded)
                decode(i);
        }
        handOver(*slot);
    }
}

bool PicturePreload::ready(const std::string& name) {
    Slot* slot = current ? current->find(name) : nullptr;
    if (!slot) return true;
    if (!slot->decoded) return false;
    current->handOver(*slot);
    return true;
}
