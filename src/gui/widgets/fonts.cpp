#include "gui/widgets/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <cmath>
#include <future>
#include <system_error>

#include "core/base/log.h"

namespace {

// Debian's Noto Sans CJK SC is the same design as Source Han Sans SC.
constexpr const char* kFamily = "Noto Sans CJK SC";

struct FaceName {
    VornFace face;
    const char* name;
    QFont::Weight weight;
};

// Medium needs fonts-noto-cjk-extra; without it the closest installed weight is used.
constexpr FaceName kFaces[] = {
    {VornFace::Medium, "Source Han Sans SC Medium", QFont::Medium},
    {VornFace::Normal, "Source Han Sans SC Normal", QFont::Normal},
};

// The current preload's reading of the configuration. Window thread only.
std::shared_future<void>& configured() {
    static std::shared_future<void> future;
    return future;
}

const FaceName& faceName(VornFace face) {
    for (const FaceName& f : kFaces) {
        if (f.face == face) return f;
    }
    return kFaces[1];
}

// Without an installed Medium face the Regular one draws Medium text anyway; asking for
// its own weight then spares a second font engine per size for the same glyphs.
QFont::Weight installedWeight(const FaceName& f) {
    if (f.weight != QFont::Medium) return f.weight;
    static const bool hasMedium = QFontDatabase::styles(QString::fromLatin1(kFamily))
                                      .contains(QStringLiteral("Medium"), Qt::CaseInsensitive);
    return hasMedium ? QFont::Medium : QFont::Normal;
}

}  // namespace

int vornPixelSize(double points) {
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

QFont vornFont(VornFace face, double points) {
    QFont font{QString::fromLatin1(kFamily)};
    font.setPixelSize(vornPixelSize(points));
    font.setWeight(installedWeight(faceName(face)));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void installVornFonts() {
    FontConfigPreload::wait();
    for (const FaceName& f : kFaces)
        QFont::insertSubstitution(QString::fromLatin1(f.name), QString::fromLatin1(kFamily));
    QApplication::setFont(vornFont(VornFace::Normal, 9));
}

FontConfigPreload::FontConfigPreload() {
    // The QApplication sets the locale from the environment while the helper reads (numbers
    // in the configuration are read through it): set it now, so it does not change under it.
    std::setlocale(LC_ALL, "");
    std::packaged_task<void()> read([] { FcInit(); });
    configured() = read.get_future().share();
    try {
        thread_ = std::thread(std::move(read));
    } catch (const std::system_error& e) {
        // Abandoned, the wait returns at once; Qt reads the configuration itself.
        vlog::info("fonts: no helper thread, the window reads the configuration: %s", e.what());
    }
}

FontConfigPreload::~FontConfigPreload() {
    if (thread_.joinable()) thread_.join();
    configured() = {};
}

void FontConfigPreload::wait() {
    if (configured().valid()) configured().wait();
}
