#include "ui/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <cmath>
#include <system_error>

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

const FaceName& faceName(VornFace face)
{
    for (const FaceName& f : kFaces) {
        if (f.face == face)
            return f;
    }
    return kFaces[1];
}

}  // namespace

int vornPixelSize(double points)
{
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

QFont vornFont(VornFace face, double points)
{
    QFont font{QString::fromLatin1(kFamily)};
    font.setPixelSize(vornPixelSize(points));
    font.setWeight(faceName(face).weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void installVornFonts()
{
    for (const FaceName& f : kFaces)
        QFont::insertSubstitution(QString::fromLatin1(f.name), QString::fromLatin1(kFamily));
    QApplication::setFont(vornFont(VornFace::Normal, 9));
}

FontDatabasePreload::FontDatabasePreload()
{
    try {
        thread_ = std::thread([] { QFontDatabase::hasFamily(QString::fromLatin1(kFamily)); });
    } catch (const std::system_error&) {
        // The window thread fills the database itself on its first query.
    }
}

FontDatabasePreload::~FontDatabasePreload()
{
    if (thread_.joinable())
        thread_.join();
}
