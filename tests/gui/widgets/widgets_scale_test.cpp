// The window on a screen above 100 % (run with QT_SCALE_FACTOR 2 and 1.5): pictures come
// from their twice-size drawings and land on the screen's own pixels, and the painted
// figures are painted at the screen's ratio, so nothing shows as a 1x picture enlarged.

#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/base/paths.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"
#include "gui/widgets/picture_map.h"
#include "images/pixel_blocks.h"
#include "scratch_program_dir.h"

namespace {

// Pictures of every kind: opaque and window-sized, a product picture with soft edges, a
// small frame.
struct PictureCase {
    const char* name;
    QSize size;
};
constexpr PictureCase kPictureCases[] = {
    {"home.png", {1200, 700}},
    {"vorn_hub.png", {770, 430}},
    {"slot.png", {36, 36}},
};

// The mean difference per channel of two images of one size (255 when the sizes differ).
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size() || x.isNull()) return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i])) +
                   std::abs(qBlue(p[i]) - qBlue(q[i])) + std::abs(qAlpha(p[i]) - qAlpha(q[i]));
    }
    return sum / (4.0 * x.width() * x.height());
}

// picture scaled smoothly to size, over black: what a label of that many screen pixels
// shows of it.
QImage overBlack(const QImage& picture, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(QPoint(), picture.size() == size ? picture
                                                 : picture.scaled(size, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
    return out;
}

QImage unscaled(QImage image) {
    image.setDevicePixelRatio(1);
    return image;
}

}  // namespace

class ScaleTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        ratio = qGuiApp->devicePixelRatio();
        QVERIFY2(ratio > 1, "run with QT_SCALE_FACTOR above 1");
        const std::filesystem::path images = qgetenv("VORN_TEST_IMAGES").toStdString();
        QVERIFY2(!images.empty() && folder.isValid(), "needs VORN_TEST_IMAGES");
        const std::filesystem::path dir = folder.path().toStdString();
        std::filesystem::create_directory_symlink(images, dir / "images");
        // A program folder is one with both run-time folders.
        std::filesystem::create_directories(dir / "files");
        setProgramDir(dir);
    }
    void cleanupTestCase() { setProgramDir({}); }
    void init() { QPixmapCache::clear(); }

    void picturesAreReadFromTheirTwiceSizeDrawings();
    void aMissingTwiceSizeDrawingFallsBackToThePicture();
    void aLabelShowsThePictureAtTheScreensPixels();
    void paintedFiguresHaveEdgesAtTheScreensPixels();
    void sharedFiguresAreKeptPerRatio();

  private:
    void showsTwiceSizePicture(const PictureCase& c, bool painted);
    QString oncePath(const char* name) const {
        return QString::fromStdString(imagesPath(name).string());
    }
    // A label of size showing picture over black in a window of its own, grabbed.
    QImage grabLabel(QSize size, const std::function<void(MyLabel&)>& setUp) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* label = new MyLabel(window.get());
        label->setGeometry(QRect(QPoint(), size));
        label->setBackColor(Qt::black);
        setUp(*label);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return {};
        const QPixmap shot = label->grab();
        if (shot.devicePixelRatio() != ratio) return {};
        return unscaled(shot.toImage());
    }

    qreal ratio = 1;
    QTemporaryDir folder;
    std::unique_ptr<QWidget> window;
};

void ScaleTest::picturesAreReadFromTheirTwiceSizeDrawings() {
    for (const PictureCase& c : kPictureCases) {
        const QString path = picturePath(c.name);
        QCOMPARE(path, twiceSizePath(oncePath(c.name)));
        const QPixmap picture = loadPicture(c.name);
        QCOMPARE(picture.size(), c.size * 2);
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.deviceIndependentSize(), QSizeF(c.size));
        // Mapped from its decoded copy and from the PNG alike.
        QCOMPARE(readPicture(path).devicePixelRatio(), 2.0);
        QCOMPARE(unscaled(readPicture(path)).convertToFormat(QImage::Format_ARGB32),
                 unscaled(decodePicture(path)).convertToFormat(QImage::Format_ARGB32));
    }
}

void ScaleTest::aMissingTwiceSizeDrawingFallsBackToThePicture() {
    const ScratchProgramDir dir(folder.path().toStdString());
    QVERIFY(dir.valid());
    QImage image(10, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QVERIFY(image.save(oncePath("alone.png"), "PNG"));
    QCOMPARE(picturePath("alone.png"), oncePath("alone.png"));
    const QPixmap picture = loadPicture("alone.png");
    QCOMPARE(picture.size(), QSize(10, 8));
    QCOMPARE(picture.devicePixelRatio(), 1.0);
}

void ScaleTest::aLabelShowsThePictureAtTheScreensPixels() {
    // Held, or read for each paint: at 200 % the latter draws the twice-size copy as mapped.
    for (const bool painted : {false, true}) {
        for (const PictureCase& c : kPictureCases) {
            showsTwiceSizePicture(c, painted);
            if (QTest::currentTestFailed()) return;
        }
    }
}

void ScaleTest::showsTwiceSizePicture(const PictureCase& c, bool painted) {
    const QImage shot = grabLabel(c.size, [&c, painted](MyLabel& l) {
        if (painted)
            l.setPaintedPictureFile(c.name);
        else
            l.setPictureFile(c.name);
    });
    const QSize pixels(qCeil(c.size.width() * ratio), qCeil(c.size.height() * ratio));
    QCOMPARE(shot.size(), pixels);

    const QImage twice = unscaled(readPicture(twiceSizePath(oncePath(c.name))));
    const QImage once = readPicture(oncePath(c.name));
    // The twice-size drawing, scaled down smoothly where the screen is below 200 %.
    const double fromTwice = meanDifference(shot, overBlack(twice, pixels));
    QVERIFY2(fromTwice < 0.5, qPrintable(QString("%1: %2").arg(c.name).arg(fromTwice)));
    // Not the 1x picture enlarged, which is softer (or, at 200 %, blocky).
    const double fromOnce = meanDifference(shot, overBlack(once, pixels));
    QVERIFY2(fromOnce > fromTwice + 0.2,
             qPrintable(QString("%1: %2 vs %3").arg(c.name).arg(fromOnce).arg(fromTwice)));
    if (ratio == 2) {
        // Detail the 1x picture doubled lacks: 2 x 2 blocks that are not one colour.
        const QImage doubledOnce = overBlack(pixel_blocks::doubled(once), pixels);
        QCOMPARE(pixel_blocks::nonUniformBlocks(doubledOnce), 0);
        const int blocks = pixels.width() * pixels.height() / 4;
        QVERIFY2(pixel_blocks::nonUniformBlocks(shot) > blocks / 20, c.name);
    }
}

void ScaleTest::paintedFiguresHaveEdgesAtTheScreensPixels() {
    struct Figure {
        const char* what;
        QSize size;
        std::function<QImage()> paint;
    };
    const Figure figures[] = {
        {"toggle marker", {24, 24}, [] { return PaintCircle(24, 4, Qt::red, Qt::transparent); }},
        {"button marker", {36, 36}, [] { return PaintCircle(36, 2, Qt::white, Qt::blue); }},
        {"selected toggle",
         {24, 24},
         [] { return PaintDonut(24, 4, 2, Qt::red, Qt::white, Qt::transparent); }},
        {"save button",
         {330, 32},
         [] { return PaintLabelA(4, 1, 330, 32, Qt::white, Qt::darkGray, Qt::gray); }},
    };
    for (const Figure& f : figures) {
        const QImage figure = f.paint();
        QCOMPARE(figure.devicePixelRatio(), ratio);
        const QImage shot = grabLabel(f.size, [&figure](MyLabel& l) { l.setPicture(figure); });
        const QSize pixels(qCeil(f.size.width() * ratio), qCeil(f.size.height() * ratio));
        QCOMPARE(shot.size(), pixels);
        // Shown pixel for pixel as painted.
        QVERIFY2(meanDifference(shot, overBlack(unscaled(figure), pixels)) < 0.5, f.what);
        if (ratio == 2) QVERIFY2(pixel_blocks::nonUniformBlocks(shot) > f.size.width() / 2, f.what);
    }
}

void ScaleTest::sharedFiguresAreKeptPerRatio() {
    const QPixmap here = SharedLabelA(4, 1, 100, 30, Qt::white, Qt::red, Qt::red);
    const QPixmap once = SharedLabelA(4, 1, 100, 30, Qt::white, Qt::red, Qt::red, 1);
    QCOMPARE(here.devicePixelRatio(), ratio);
    QCOMPARE(here.size(), QSize(qCeil(100 * ratio), qCeil(30 * ratio)));
    QCOMPARE(once.size(), QSize(100, 30));
    QCOMPARE(SharedLabelA(4, 1, 100, 30, Qt::white, Qt::red, Qt::red).cacheKey(), here.cacheKey());
}

QTEST_MAIN(ScaleTest)
#include "widgets_scale_test.moc"
