// The start-up picture preload: pictures with a current decoded copy are mapped, the
// others decoded on helpers, and loadPicture finds every one of them either way.

#include "gui/widgets/picture_preload.h"

#include <QPixmapCache>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "core/base/paths.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/picture_map.h"

class PicturePreloadTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        QVERIFY(dir.isValid());
        const std::filesystem::path root = dir.path().toStdString();
        std::filesystem::create_directories(root / "images");
        std::filesystem::create_directories(root / "files");
        setProgramDir(root);
        QPixmapCache::clear();
    }
    void cleanup() {
        setProgramDir({});
        QPixmapCache::clear();
    }

    void mappedAndDecodedPicturesBothReachTheCache();

  private:
    // A picture of its own colour, with or without its decoded copy beside it.
    QImage write(const std::string& name, QRgb colour, bool withCopy) {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        const QString path = QString::fromStdString(imagesPath(name).string());
        if (!image.save(path, "PNG")) return {};
        if (withCopy && !writeMappedPicture(image, path)) return {};
        return image;
    }

    QTemporaryDir dir;
};

void PicturePreloadTest::mappedAndDecodedPicturesBothReachTheCache() {
    const std::vector<std::pair<std::string, bool>> pictures = {
        {"mapped.png", true}, {"decoded.png", false}, {"also_decoded.png", false}};
    std::vector<QImage> expected;
    QRgb colour = qRgb(200, 30, 30);
    for (const auto& [name, withCopy] : pictures) {
        expected.push_back(write(name, colour, withCopy));
        QVERIFY(!expected.back().isNull());
        colour = qRgb(qGreen(colour), qBlue(colour), qRed(colour));
    }

    std::vector<std::string> names;
    for (const auto& p : pictures) names.push_back(p.first);
    names.push_back("missing.png");  // neither PNG nor copy: a null picture, no hang
    {
        PicturePreload preload(names);
        QVERIFY(PicturePreload::ready("mapped.png"));
        preload.install(names);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            QVERIFY(PicturePreload::ready(pictures[i].first));
            QCOMPARE(loadPicture(pictures[i].first)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     expected[i]);
        }
        QVERIFY(loadPicture("missing.png").isNull());
    }
    QVERIFY(PicturePreload::ready("decoded.png"));  // no preload current any more
}

QTEST_MAIN(PicturePreloadTest)
#include "picture_preload_test.moc"
