// The generated pictures: every one present at the size of the label that shows it and,
// for screens above 100 %, drawn again at twice that size; the window icon a real ICO
// container, and the palette showing exactly the colour math.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cmath>
#include <cstdint>
#include <set>

#include "core/colour/colour_math.h"
#include "gui/widgets/picture_map.h"
#include "imagegen/picture_table.h"
#include "images/pixel_blocks.h"

namespace {

// A palette pixel is the centre pixel of a 23-pixel cursor whose top-left is 11 pixels
// up and left of it.
constexpr int kCursorCentre = 11;

// A string_view need not end in a zero byte, so its length is passed along.
QString imagePath(std::string_view file) {
    return QStringLiteral(VORN_IMAGES_DIR "/") +
           QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()));
}

// One fixed format lets the tests read alpha and colour the same way for each file. A file that
// can't be read stays a null image through the conversion, so callers test isNull().
QImage load(std::string_view file) {
    return QImage(imagePath(file)).convertToFormat(QImage::Format_ARGB32);
}

// Turns a pixel back into the cursor position it belongs to, then runs the colour math on it:
// pixel (161, 86) is cursor (150, 75), the right rim, which is pure red. Hue and saturation are
// cut to whole numbers before the conversion, and the last argument stays at 100.
QRgb expectedPaletteColour(int px, int py) {
    double x = px - kCursorCentre, y = py - kCursorCentre, H = 0, S = 0;
    Location2HSV(&x, &y, &H, &S);
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, static_cast<std::int32_t>(H), static_cast<std::int32_t>(S), 100);
    return qRgb(r, g, b);
}

// Reads two bytes, low byte first. The casts matter where char is signed: a byte of 0x80 or more
// would otherwise become negative and spoil the upper bits.
std::uint16_t u16(const QByteArray& d, int at) {
    return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}

// The low half comes first: the bytes 16 00 01 00 in hex give 0x00010016, which is 65558.
std::uint32_t u32(const QByteArray& d, int at) {
    return u16(d, at) | static_cast<std::uint32_t>(u16(d, at + 2)) << 16;
}

// Each TEST_P below runs once for every entry of kPictures.
class PictureFile : public ::testing::TestWithParam<PictureSpec> {};

TEST_P(PictureFile, ExistsAtItsLabelSize) {
    const PictureSpec spec = GetParam();
    const QImage image = load(spec.file);
    ASSERT_FALSE(image.isNull()) << "missing or unreadable: " << spec.file;
    EXPECT_EQ(image.width(), spec.width) << spec.file;
    EXPECT_EQ(image.height(), spec.height) << spec.file;

    // A drawn picture, not an empty canvas.
    bool drawn = false;
    // Both loops stop at the first pixel that is not fully transparent.
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(drawn) << spec.file << " is fully transparent";
}

TEST_P(PictureFile, HasACurrentDecodedCopy) {
    const PictureSpec spec = GetParam();
    const QImage mapped = mapPicture(imagePath(spec.file));
    ASSERT_FALSE(mapped.isNull()) << "no current copy beside " << spec.file;
    // QImage's comparison treats different formats as different images, so the PNG is brought to
    // the copy's format first.
    EXPECT_EQ(mapped, QImage(imagePath(spec.file)).convertToFormat(mapped.format())) << spec.file;
}

TEST_P(PictureFile, IsDrawnAgainAtTwiceItsSize) {
    const PictureSpec spec = GetParam();
    const QString path = twiceSizePath(imagePath(spec.file));
    const QImage twice = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(twice.isNull()) << "missing or unreadable: " << path.toStdString();
    ASSERT_EQ(twice.size(), QSize(spec.width, spec.height) * 2) << spec.file;
    // Qt's reader takes the name's @2x as the ratio the window shows it at.
    EXPECT_EQ(twice.devicePixelRatio(), 2) << spec.file;

    // The same drawing, with its own detail: not the small one doubled, nor other art.
    const QImage once = load(spec.file);
    // An image enlarged by repeating pixels has only 2 x 2 blocks of one colour, so a single mixed
    // block shows detail of its own.
    EXPECT_GT(pixel_blocks::nonUniformBlocks(twice), 0) << spec.file;
    // Brought back to the small size, the drawing may differ a little, as edges are smoothed
    // differently at each size, but not by as much as another picture would.
    EXPECT_LT(pixel_blocks::meanDifferenceHalved(twice, once), 3.0) << spec.file;

    const QImage mapped = mapPicture(path);
    ASSERT_FALSE(mapped.isNull()) << "no current copy beside " << path.toStdString();
    EXPECT_EQ(mapped, QImage(path).convertToFormat(mapped.format())) << spec.file;
}

TEST_P(PictureFile, IsStoredCompressed) {
    const PictureSpec spec = GetParam();
    for (const QString& path : {imagePath(spec.file), twiceSizePath(imagePath(spec.file))}) {
        // Four bytes per pixel, with the scale counted once for each side: a 36 x 36 picture is
        // 5184 bytes raw and must stay below 2592, and at scale 2 it is 20736 and must stay below
        // 10368. Starting from qint64 keeps the whole product in 64 bits.
        const qint64 raw =
            qint64{4} * spec.width * spec.height * pictureScale(path) * pictureScale(path);
        // Flat areas and smooth gradients deflate to far less than their pixels.
        EXPECT_LT(QFileInfo(path).size(), raw / 2) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, PictureFile, ::testing::ValuesIn(kPictures),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so palette.png becomes palette_png.
                             std::string name(info.param.file);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(WindowIcon, IsAnIcoContainerOfPngImagesAtEverySize) {
    QFile file(imagePath(kIconFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), 6);
    // An ICO file opens with a zero word, the type (1 for icons) and the number of images,
    // followed by one entry of 16 bytes for each image.
    EXPECT_EQ(u16(data, 0), 0);
    EXPECT_EQ(u16(data, 2), 1);
    const int count = u16(data, 4);
    ASSERT_EQ(count, static_cast<int>(std::size(kIconSizes)));
    // Ensures that the whole directory is there before the loop reads its entries.
    ASSERT_GE(data.size(), 6 + 16 * count);

    std::set<int> sides;
    for (int i = 0; i < count; ++i) {
        const int entry = 6 + 16 * i;
        const int width = static_cast<std::uint8_t>(data[entry]);
        const int height = static_cast<std::uint8_t>(data[entry + 1]);
        EXPECT_EQ(width, height);
        EXPECT_EQ(u16(data, entry + 6), 32);
        const std::uint32_t length = u32(data, entry + 8);
        const std::uint32_t offset = u32(data, entry + 12);
        // The sum is made in 64 bits, so a large offset and length can't wrap round and pass as
        // being inside the file.
        ASSERT_LE(static_cast<qint64>(offset) + length, data.size()) << "entry " << i;
        const QByteArray png = data.mid(offset, length);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << "entry " << i;
        const QImage image = QImage::fromData(png, "PNG");
        ASSERT_FALSE(image.isNull()) << "entry " << i;
        // The entry has one byte for each side, so a side of 256 is stored as 0.
        const int side = width == 0 ? 256 : width;
        EXPECT_EQ(image.size(), QSize(side, side)) << "entry " << i;
        sides.insert(side);
    }
    EXPECT_EQ(sides, std::set<int>(std::begin(kIconSizes), std::end(kIconSizes)));
}

TEST(WindowIcon, QtsIcoReaderReadsEverySize) {
    // Without the plugin the test fails rather than being skipped.
    if (!QImageReader::supportedImageFormats().contains("ico")) FAIL() << "no ICO image plugin";
    QImageReader reader(imagePath(kIconFile));
    ASSERT_EQ(reader.imageCount(), static_cast<int>(std::size(kIconSizes)));
    std::set<int> sides;
    // The reader starts at the first image, so each pass reads before moving on.
    do {
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        sides.insert(image.width());
    } while (reader.jumpToNextImage());
    EXPECT_EQ(sides, std::set<int>(std::begin(kIconSizes), std::end(kIconSizes)));
}

// Loads the picture afresh for each test; if that fails, GoogleTest leaves out the test body.
class Palette : public ::testing::Test {
  protected:
    void SetUp() override {
        image = load("palette.png");
        ASSERT_FALSE(image.isNull());
    }
    QImage image;
};

TEST_F(Palette, NamedCursorPositionsShowTheirColour) {
    struct Case {
        const char* where;
        int cursorX, cursorY;
        QRgb colour;
    };
    const Case cases[] = {
        {"centre", 75, 75, qRgb(255, 255, 255)},
        {"right rim", 150, 75, qRgb(255, 0, 0)},
        {"left rim", 0, 75, qRgb(0, 255, 255)},
        {"top rim, hue 89", 75, 0, qRgb(131, 255, 0)},
        {"bottom rim, hue 270", 75, 150, qRgb(127, 0, 255)},
        {"upper right, hue 45 saturation 47", 100, 50, qRgb(255, 225, 135)},
        {"upper left, hue 134 saturation 79", 33, 33, qRgb(53, 255, 100)},
    };
    for (const Case& c : cases) {
        // The table gives the cursor's top-left, and its colour shows at the centre: cursor (75,
        // 75) is pixel (86, 86).
        const QRgb got = image.pixel(c.cursorX + kCursorCentre, c.cursorY + kCursorCentre);
        EXPECT_EQ(qAlpha(got), 255) << c.where;
        EXPECT_EQ(got & 0xFFFFFF, c.colour & 0xFFFFFF) << c.where;
    }
}

TEST_F(Palette, EveryPixelInsideTheDiscIsTheColourMath) {
    int checked = 0, wrong = 0;
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            const double d = std::hypot(px - kCursorCentre - kPaletteCentre,
                                        py - kCursorCentre - kPaletteCentre);
            // Distances are taken in cursor coordinates, and pixels exactly on the rim still
            // count.
            if (d > kPaletteRadius) continue;
            ++checked;
            const QRgb got = image.pixel(px, py);
            if (qAlpha(got) != 255 ||
                (got & 0xFFFFFF) != (expectedPaletteColour(px, py) & 0xFFFFFF)) {
                // Every wrong pixel is counted, but only the first five are reported one by one,
                // so a shifted palette doesn't flood the log.
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << std::hex << got
                                  << ", colour math gives " << expectedPaletteColour(px, py);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // A disc of radius 75 covers about 17671 pixels, which leaves some room for how the rim falls
    // on the grid.
    EXPECT_GT(checked, 17000);  // the whole disc of radius 75, not a sliver
}

TEST_F(Palette, OutsideTheRimIsTransparentEnoughToShowThePanel) {
    // The picture is 172 pixels wide and high, and its corners lie about 120 pixels from the
    // disc's centre, well outside the radius of 75.
    for (const QPoint corner : {QPoint(0, 0), QPoint(171, 0), QPoint(0, 171), QPoint(171, 171)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

}  // namespace
