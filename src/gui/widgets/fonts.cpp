#include "gui/widgets/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <future>
#include <system_error>

#include "core/base/log.h"
#include "core/base/paths.h"

namespace {

// Debian's Noto Sans CJK SC is the same design as Source Han Sans SC. The bundled face is
// the interface's characters cut out of it: opening and shaping with the whole collection
// costs the start-up millions of instructions and megabytes of resident file, for glyphs
// only names from the catalogue or the user may need, which it still draws.
constexpr const char* kFamily = "Noto Sans CJK SC";
constexpr const char* kBundledFile = VORN_FONT_FILE_NAME;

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

// What registering the bundled face gave; empty until it succeeds. Window thread only.
QString& bundledFamily() {
    static QString family;
    return family;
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

// The family that draws a face. The bundled face is Regular only: where an installed Medium
// face draws Medium text, the bundled one would draw it too thin.
QString family(const FaceName& f) {
    if (bundledFamily().isEmpty() || installedWeight(f) != QFont::Normal)
        return QString::fromLatin1(kFamily);
    return bundledFamily();
}

// Qt draws a character the bundled face lacks with the first of fontconfig's fallbacks for
// its family, and those follow the locale (Noto Sans CJK JP under a C locale): this rule
// puts the installed face, which drew all text before, first. Naming it as a second family
// of every font instead would have Qt sort all the fallbacks as the first text is laid out,
// rather than when a character needs one.
void preferInstalledFaceAfter(const QString& bundled) {
    const QString rule = QStringLiteral(
                             "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                             "<fontconfig><alias binding=\"same\"><family>%1</family>"
                             "<prefer><family>%2</family></prefer></alias></fontconfig>")
                             .arg(bundled.toHtmlEscaped(), QString::fromLatin1(kFamily));
    const QByteArray text = rule.toUtf8();
    // The current configuration: the parser takes no null for it.
    if (FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                       reinterpret_cast<const FcChar8*>(text.constData()),
                                       FcFalse) != FcTrue)
        vlog::info("fonts: no fallback rule for %s, the locale picks its fallbacks",
                   bundled.toUtf8().constData());
}

void registerBundledFace() {
    if (!bundledFamily().isEmpty()) return;
    const std::filesystem::path path = fontsDir() / kBundledFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        vlog::info("fonts: %s is missing, %s draws all text", path.c_str(), kFamily);
        return;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    const QStringList names = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty()) {
        vlog::info("fonts: %s holds no readable face, %s draws all text", path.c_str(), kFamily);
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
        return;
    }
    bundledFamily() = names.front();
    preferInstalledFaceAfter(bundledFamily());
}

}  // namespace

int vornPixelSize(double points) {
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

QFont vornFont(VornFace face, double points) {
    const FaceName& f = faceName(face);
    QFont font{family(f)};
    font.setPixelSize(vornPixelSize(points));
    font.setWeight(installedWeight(f));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void installVornFonts() {
    FontConfigPreload::wait();
    registerBundledFace();
    for (const FaceName& f : kFaces) {
        // Replaced, not added to: an earlier call may have mapped them without the bundled face.
        const QString name = QString::fromLatin1(f.name);
        QFont::removeSubstitutions(name);
        QFont::insertSubstitution(name, family(f));
    }
    QApplication::setFont(vornFont(VornFace::Normal, 9));
}

QString bundledVornFamily() { return bundledFamily(); }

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
