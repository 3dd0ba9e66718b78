// vorn-imagegen OUTPUT_DIR: draws every picture of the tool into OUTPUT_DIR.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <vector>

#include "gui/widgets/picture_map.h"
#include "imagegen/ico_file.h"
#include "imagegen/icon_art.h"
#include "imagegen/paint_kit.h"
#include "imagegen/picture_table.h"
#include "imagegen/pictures.h"

namespace {

QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The picture as a PNG at deflate's best compression: the tool maps the decoded copies, so
// the PNGs are only the fallback and the package's size.
QByteArray compressedPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);  // Qt's PNG writer takes quality 0 as zlib level 9
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) return {};
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing text needs a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vorn-imagegen OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vorn-imagegen: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        std::fprintf(
            stderr,
            "vorn-imagegen: warning: Noto Sans CJK SC not found, texts use a fallback font\n");

    // Every picture at its size, and twice that for screens at a device pixel ratio above 1.
    for (const int scale : {1, 2}) {
        art::setDrawingScale(scale);
        for (const PictureSpec& spec : kPictures) {
            const QImage image = paintPicture(spec.file, spec.width, spec.height);
            const QString file = out.filePath(qstr(spec.file));
            const QString path = scale == 1 ? file : twiceSizePath(file);
            if (image.isNull() || image.size() != QSize(spec.width, spec.height) * scale) {
                std::fprintf(stderr, "vorn-imagegen: no painter for %s at its size\n",
                             qPrintable(path));
                return 1;
            }
            const QByteArray png = compressedPng(image);
            if (png.isEmpty() || !writeFile(path, png) || !writeMappedPicture(image, path)) {
                std::fprintf(stderr, "vorn-imagegen: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    art::setDrawingScale(1);

    std::vector<QImage> icons;
    for (int side : kIconSizes) icons.push_back(art::appIcon(side, side));
    const QByteArray ico = icoFromImages(icons);
    const QString icoPath = out.filePath(qstr(kIconFile));
    if (ico.isEmpty() || !writeFile(icoPath, ico)) {
        std::fprintf(stderr, "vorn-imagegen: cannot write %s\n", qPrintable(icoPath));
        return 1;
    }
    return 0;
}
