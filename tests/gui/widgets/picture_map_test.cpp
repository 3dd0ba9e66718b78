// The decoded copies beside the PNGs: mapped when current and well formed, ignored (the
// PNG decoded instead) when stale, damaged or alone.

#include "gui/widgets/picture_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/paths.h"
#include "gui/widgets/my_label.h"
#include "scratch_program_dir.h"

namespace {

// Offsets of the copy's header fields, as the file stores them.
constexpr int kWidthAt = 8;
// putU32 overwrites four bytes at each of these offsets, so they must stay in step with the layout
// that writeMappedPicture produces.
constexpr int kBytesPerLineAt = 16;
constexpr int kFormatAt = 20;
// The pixels start right after the header.
constexpr int kHeaderSize = 64;

// A small picture with straight alpha, so premultiplying changes its bytes.
QImage sample(QRgb centre = qRgba(200, 40, 90, 128)) {
    // Seven pixels of four bytes make rows of 28 bytes, and five rows make 140. Premultiplying
    // turns the half-transparent centre's red from 200 into about 100 and the clear white corner
    // into zeros.
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    image.setPixel(3, 2, centre);
    image.setPixel(0, 0, qRgba(255, 255, 255, 0));
    return image;
}

// QImage comparison fails when the formats differ, so both sides are brought to this one before
// they are compared.
QImage premultiplied(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncating matters for the shortened copies: without it the tail of the longer file would
    // remain. A partial write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void putU32(QByteArray& bytes, int at, std::uint32_t value) {
    // data() detaches a shared QByteArray, so patching a copy leaves the original bytes alone. The
    // caller must make sure that at + 4 lies within the array.
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

class PictureMap : public ::testing::Test {
  protected:
    // The PNG has to exist before its copy is written, since the copy is tied to that PNG; saving
    // another picture over it later makes the copy stale.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        png_ = dir_.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(sample().save(png_, "PNG"));
        ASSERT_TRUE(writeMappedPicture(sample(), png_));
    }

    QTemporaryDir dir_;
    QString png_;
};

TEST_F(PictureMap, CurrentCopyMapsToThePremultipliedPicture) {
    const QImage mapped = mapPicture(png_);
    ASSERT_FALSE(mapped.isNull());
    EXPECT_EQ(mapped.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(mapped, premultiplied(QImage(png_)));
    EXPECT_EQ(readPicture(png_), mapped);
}

TEST_F(PictureMap, CopiesOutliveTheImageTheyCameFrom) {
    QImage copy;
    {
        const QImage mapped = mapPicture(png_);
        copy = mapped;
    }
    // The image that was mapped is gone by now, so the copy itself must keep the mapping alive.
    EXPECT_EQ(copy, premultiplied(sample()));
    // Drawing into a copy detaches it from the read-only mapping instead of writing there.
    QImage painted = copy;
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the comparisons.
    QPainter(&painted).fillRect(0, 0, 1, 1, Qt::black);
    EXPECT_EQ(copy, premultiplied(sample()));
    // Mapping the file again shows that the black pixel did not reach the disk.
    EXPECT_EQ(mapPicture(png_), premultiplied(sample()));
}

// Sets the PNG's modification time to the given whole seconds.
void setMtime(const QString& path, time_t seconds) {
    const utimbuf times{seconds, seconds};
    // A failed ASSERT leaves only this helper, not the test that called it. utime takes whole
    // seconds, so the nanoseconds are lost, as in an install.
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

time_t mtimeOf(const QString& path) {
    struct stat st {};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mtime;
}

TEST_F(PictureMap, ChangedPngMakesTheCopyStale) {
    const QImage changed = sample(qRgba(1, 2, 3, 255));
    ASSERT_TRUE(changed.save(png_, "PNG"));
    EXPECT_TRUE(mapPicture(png_).isNull());
    // Both sides are converted, since a picture decoded from the PNG need not arrive
    // premultiplied.
    EXPECT_EQ(premultiplied(readPicture(png_)), premultiplied(changed));
}

TEST_F(PictureMap, CopyStaysCurrentWhereInstallKeepsOnlyPartOfTheStamp) {
    const QByteArray pngBytes = readAll(png_);
    const time_t made = mtimeOf(png_);
    // Other bytes of the same length, as a PNG edited in place could have.
    QByteArray otherBytes = pngBytes;
    // Flipping one bit keeps the length the same, so the file size cannot give the change away.
    otherBytes[otherBytes.size() - 20] = static_cast<char>(otherBytes[otherBytes.size() - 20] ^ 1);
    struct Case {
        const char* what;
        QByteArray bytes;
        time_t mtime;
        bool current;
    };
    // A new time alone must not make the copy stale, but a new time together with other bytes
    // must.
    const Case cases[] = {
        // cmake --install, dpkg and cp -p keep whole seconds, and drop the nanoseconds.
        {"installed: the whole seconds kept", pngBytes, made, true},
        {"copied without its times", pngBytes, made + 3600, true},
        {"other bytes at another time", otherBytes, made + 3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(png_, c.bytes));
        // Has to follow writeAll, which gives the file a new modification time.
        setMtime(png_, c.mtime);
        EXPECT_EQ(!mapPicture(png_).isNull(), c.current);
        if (c.current) {
            EXPECT_EQ(mapPicture(png_), premultiplied(sample()));
        }
    }
}

TEST_F(PictureMap, CopyWithoutItsPngIsNoPicture) {
    ASSERT_TRUE(QFile::remove(png_));
    // The copy is still on disk here, yet it must not stand in for the PNG it was made from.
    EXPECT_TRUE(mapPicture(png_).isNull());
    EXPECT_TRUE(readPicture(png_).isNull());
    EXPECT_TRUE(mapPicture(dir_.filePath(QStringLiteral("never.png"))).isNull());
}

TEST_F(PictureMap, DamagedCopiesAreIgnored) {
    const QByteArray good = readAll(mappedPicturePath(png_));
    // 64 header bytes and 140 pixel bytes, 204 in all.
    ASSERT_EQ(good.size(), kHeaderSize + 7 * 5 * 4);
    // The huge width times four bytes per pixel is 2^32, which is 0 in 32-bit arithmetic, so a
    // size check must not wrap. The wrong row length is 32 where 28 is right.
    const std::vector<std::pair<const char*, std::function<void(QByteArray&)>>> damages = {
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"header only", [](QByteArray& b) { b.truncate(kHeaderSize); }},
        {"short by a byte", [](QByteArray& b) { b.chop(1); }},
        {"a byte too long", [](QByteArray& b) { b.append('\0'); }},
        {"wrong magic", [](QByteArray& b) { b[0] = 'X'; }},
        {"zero width", [](QByteArray& b) { putU32(b, kWidthAt, 0); }},
        {"huge width", [](QByteArray& b) { putU32(b, kWidthAt, 0x40000000); }},
        {"row length off", [](QByteArray& b) { putU32(b, kBytesPerLineAt, 7 * 4 + 4); }},
        {"other format", [](QByteArray& b) { putU32(b, kFormatAt, QImage::Format_RGB32); }},
    };
    for (const auto& [name, damage] : damages) {
        // Each damage starts from the good bytes, so the cases do not add up.
        QByteArray bytes = good;
        damage(bytes);
        ASSERT_TRUE(writeAll(mappedPicturePath(png_), bytes)) << name;
        EXPECT_TRUE(mapPicture(png_).isNull()) << name;
        // The PNG is untouched, so the picture must still come out right by decoding it.
        EXPECT_EQ(premultiplied(readPicture(png_)), premultiplied(sample())) << name;
    }
}

TEST(TwiceSizePicture, NamesAndScalesFollowTheAt2xSuffix) {
    struct Case {
        const char* path;
        const char* twice;
        int scale;
    };
    // The suffix goes before a final .png only; a .png in a directory name is left alone, and
    // other endings get @2x appended. The scale is 2 only when the path ends in @2x.png, so the
    // .argb32 path counts as 1.
    const Case cases[] = {
        {"/a/home.png", "/a/home@2x.png", 1},
        {"/a/home@2x.png", "/a/home@2x@2x.png", 2},
        {"/dir.png/3dir1.png", "/dir.png/3dir1@2x.png", 1},
        {"VORN HUB.ico", "VORN HUB.ico@2x", 1},
        {"/a/x@2x.png.argb32", "/a/x@2x.png.argb32@2x", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twiceSizePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.twice)) << c.path;
        EXPECT_EQ(pictureScale(QString::fromUtf8(c.path)), c.scale) << c.path;
    }
}

TEST_F(PictureMap, TwiceSizePictureIsReadAtRatioTwoFromItsMapping) {
    const QString twice = twiceSizePath(png_);
    ASSERT_TRUE(sample().save(twice, "PNG"));
    // The twice-size picture needs a mapped copy of its own, tied to its own PNG.
    ASSERT_TRUE(writeMappedPicture(sample(), twice));
    const QImage mapped = readPicture(twice);
    EXPECT_EQ(mapped.devicePixelRatio(), 2);
    EXPECT_EQ(readPicture(png_).devicePixelRatio(), 1);
    QImage expected = premultiplied(sample());
    expected.setDevicePixelRatio(2);
    EXPECT_EQ(mapped, expected);
    // Decoded from the PNG when its copy is gone, at the same ratio.
    ASSERT_TRUE(QFile::remove(mappedPicturePath(twice)));
    // With the copy removed the ratio is still 2, so it cannot depend on the copy being there.
    EXPECT_EQ(readPicture(twice).devicePixelRatio(), 2);
}

TEST(TwiceSizePicture, WithoutAScreenAboveOneTheTwiceSizeFileIsNotRead) {
    const ScratchProgramDir dir;
    ASSERT_TRUE(dir.valid());
    // Asked for only after dir exists, so that the path leads into the scratch folder.
    const QString once = QString::fromStdString(imagesPath("picture.png").string());
    ASSERT_TRUE(sample().save(once, "PNG"));
    ASSERT_TRUE(sample().save(twiceSizePath(once), "PNG"));
    // No application here: the ratio is 1, even with a twice-size file beside the picture.
    EXPECT_EQ(picturePath("picture.png"), once);
}

}  // namespace
