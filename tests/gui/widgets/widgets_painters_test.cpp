/*
 * Paints rounded boxes, circles and double rings into images and probes single pixels to pin down
 * where edges, fills and empty margins lie. The first tests check one painter at a time at the
 * default ratio, with tolerances for antialiasing. The later ones run a shared table of figures
 * through several device pixel ratios and compare the results with the plain image. The tests
 * share nothing but constants and small pixel readers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QtMath>
#include <functional>

#include "gui/widgets/painters.h"
#include "images/pixel_blocks.h"

namespace {

const QColor kWhite{255, 255, 255};
const QColor kRed{255, 0, 0};
const QColor kBlue{0, 0, 255};
const QColor kTransparent{0, 0, 0, 0};

// Unpremultiplied, whatever the image's storage.
QRgb pixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).rgba(); }

int alphaAt(const QImage& image, int x, int y) { return qAlpha(pixelAt(image, x, y)); }

// Strict: a single pixel with an alpha of 1 counts as drawn. This is used for the column just past
// a figure, where even a trace of antialiasing would mean that the figure is too wide.
bool columnIsEmpty(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        if (alphaAt(image, x, y) != 0) return false;
    }
    return true;
}

bool rowIsEmpty(const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x) {
        if (alphaAt(image, x, y) != 0) return false;
    }
    return true;
}

// Every drawn pixel has this colour (up to premultiplication rounding).
bool onlyColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = pixelAt(image, x, y);
            // At low alpha the colour is stored too coarsely to judge: at alpha 32 one stored step
            // is already about 8 levels, the tolerance below. An image with nothing drawn passes
            // as well, so callers also check a pixel that must be filled.
            if (qAlpha(p) < 32) continue;
            if (std::abs(qRed(p) - colour.red()) > 8 || std::abs(qGreen(p) - colour.green()) > 8 ||
                std::abs(qBlue(p) - colour.blue()) > 8)
                return false;
        }
    }
    return true;
}

TEST(PaintLabelA, SaveButtonBorderAndFillLieWhereTheGeometrySays) {
    const QImage image = PaintLabelA(4, 1, 330, 32, QColor(255, 255, 255, 46), QColor(38, 38, 38),
                                     QColor(38, 38, 38));
    ASSERT_EQ(image.size(), QSize(330, 32));
    EXPECT_EQ(image.depth(), 32);
    EXPECT_TRUE(image.hasAlphaChannel());

    // One-pixel border on the straight edges y = 0, y = 30, x = 0, x = 328.
    for (const QPoint p : {QPoint(165, 0), QPoint(165, 30), QPoint(0, 16), QPoint(328, 16)}) {
        const QRgb px = pixelAt(image, p.x(), p.y());
        EXPECT_NEAR(qAlpha(px), 46, 3) << p.x() << "," << p.y();
        EXPECT_GT(qRed(px), 240) << p.x() << "," << p.y();
    }
    // Solid fill inside.
    EXPECT_EQ(pixelAt(image, 165, 16), qRgb(38, 38, 38));
    EXPECT_EQ(pixelAt(image, 5, 5), qRgb(38, 38, 38));
    // Rounded corners leave the bitmap's corner pixel nearly empty.
    EXPECT_LT(alphaAt(image, 0, 0), 20);
    // The outline ends at x = 328 and y = 30, which leaves the last column and row of the 330 x 32
    // image unpainted.
    EXPECT_TRUE(columnIsEmpty(image, 329));
    EXPECT_TRUE(rowIsEmpty(image, 31));
}

TEST(PaintLabelA, PenWidthZeroFillsOnlyWithTheFullRadius) {
    const QImage image = PaintLabelA(8, 0, 60, 40, kRed, kBlue, kBlue);
    // The border colour is red, so any trace of a pen would show up here.
    EXPECT_TRUE(onlyColour(image, kBlue));
    EXPECT_EQ(pixelAt(image, 30, 20), kBlue.rgb());
    // The fill reaches x = 58 and y = 38 ...
    EXPECT_GT(alphaAt(image, 58, 20), 64);
    EXPECT_GT(alphaAt(image, 30, 38), 64);
    // ... and nothing beyond.
    EXPECT_TRUE(columnIsEmpty(image, 59));
    EXPECT_TRUE(rowIsEmpty(image, 39));
    // Radius 8, not reduced by a pen: the corner pixel lies outside the arc, while a
    // straight edge is covered.
    EXPECT_LT(alphaAt(image, 1, 1), 20);
    EXPECT_GT(alphaAt(image, 30, 1), 200);
}

TEST(PaintLabelA, GradientRunsFromColor2AtTheTopToColor3AtTheBottom) {
    const QImage image = PaintLabelA(1, 0, 12, 102, kRed, QColor(0, 0, 0), QColor(200, 200, 200));
    int previous = -1;
    // Leaves out the outermost rows, where antialiasing blends the edge. The grey climbs by about
    // 2 a row, from 0 to 200 over some 100 rows: around 4 at row 2, 100 at row 50 and 196 at row
    // 98.
    for (int y = 2; y < 99; ++y) {
        const int grey = qGreen(pixelAt(image, 6, y));
        EXPECT_GE(grey, previous) << y;
        previous = grey;
    }
    EXPECT_LT(qGreen(pixelAt(image, 6, 2)), 12);
    EXPECT_NEAR(qGreen(pixelAt(image, 6, 50)), 100, 4);
    EXPECT_GT(qGreen(pixelAt(image, 6, 98)), 188);
}

// One side of zero or less is enough, even if the other is valid. Callers get a null image and can
// test for it with isNull().
TEST(Painters, EmptySizesGiveANullImage) {
    EXPECT_TRUE(PaintLabelA(4, 1, 0, 32, kRed, kRed, kRed).isNull());
    EXPECT_TRUE(PaintLabelA(4, 1, 32, -3, kRed, kRed, kRed).isNull());
    EXPECT_TRUE(PaintCircle(0, 1, kRed, kRed).isNull());
    EXPECT_TRUE(PaintDonut(-1, 4, 2, kRed, kRed, kRed).isNull());
}

TEST(PaintCircle, RingWithTransparentFillIsEmptyInside) {
    const QImage image = PaintCircle(36, 1, kWhite, kTransparent);
    ASSERT_EQ(image.size(), QSize(36, 36));
    // A one-pixel ring centred on (17, 17) with radius 17.
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 36; ++x) {
            const double r = std::hypot(x - 17.0, y - 17.0);
            // The ring's inner edge is at 16.5. The limit of 15.5 leaves a pixel of room for
            // antialiasing and for measuring from pixel corners instead of their middles.
            if (r < 15.5) {
                ASSERT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
            }
        }
    }
    // Both points are exactly 17 from the centre, on the middle of the ring's line.
    EXPECT_GT(alphaAt(image, 17, 0), 150);
    EXPECT_GT(alphaAt(image, 34, 17), 150);
    EXPECT_TRUE(onlyColour(image, kWhite));
    // Not centred: the figure keeps away from the right and bottom edges.
    EXPECT_TRUE(columnIsEmpty(image, 35));
    EXPECT_TRUE(rowIsEmpty(image, 35));
}

TEST(PaintCircle, NoPenIsASolidDiscOfTheFullWidth) {
    const QImage image = PaintCircle(24, 0, kRed, kRed);
    EXPECT_TRUE(onlyColour(image, kRed));
    EXPECT_EQ(pixelAt(image, 12, 12), kRed.rgb());
    // Without a pen the disc touches both the first and the last pixel of the 24, unlike the ring
    // above, which leaves its last row and column empty. An alpha of 64 asks for a quarter of the
    // pixel to be covered.
    EXPECT_GT(alphaAt(image, 0, 12), 64);
    EXPECT_GT(alphaAt(image, 23, 12), 64);
    EXPECT_GT(alphaAt(image, 12, 0), 64);
    EXPECT_GT(alphaAt(image, 12, 23), 64);
    EXPECT_LT(alphaAt(image, 1, 1), 20);
}

TEST(PaintCircle, CursorHasAWhiteRimAroundTheColour) {
    const QImage image = PaintCircle(23, 2, kWhite, kBlue);
    EXPECT_EQ(pixelAt(image, 11, 11), kBlue.rgb());
    const QRgb rim = pixelAt(image, 11, 1);
    // Red and green tell the rim from the fill: white has both, pure blue has neither.
    EXPECT_GT(qRed(rim), 200);
    EXPECT_GT(qGreen(rim), 200);
    EXPECT_TRUE(columnIsEmpty(image, 22));
    EXPECT_TRUE(rowIsEmpty(image, 22));
}

TEST(PaintDonut, SecondRingLiesOverTheFirstRingsOuterEdge) {
    const QImage image = PaintDonut(24, 4, 2, kRed, kWhite, kTransparent);
    ASSERT_EQ(image.size(), QSize(24, 24));
    // Red ring of width 4 around (10, 10) between radius 6 and 10, white ring of width 2
    // around (9.5, 9.5) between radius 8.5 and 10.5.
    EXPECT_EQ(alphaAt(image, 10, 10), 0);
    // Four pixels from the centre, still inside the hole of radius 6. The next probe at (10, 3) is
    // 7 away: within the red ring, but short of the white one.
    EXPECT_EQ(alphaAt(image, 10, 6), 0);
    const QRgb red = pixelAt(image, 10, 3);
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qGreen(red), 40);
    // This point lies in both rings. Strong green means white is on top, so the second ring is
    // painted after the first.
    const QRgb white = pixelAt(image, 10, 0);
    EXPECT_GT(qAlpha(white), 100);
    EXPECT_GT(qGreen(white), 200);
    EXPECT_TRUE(columnIsEmpty(image, 23));
}

// The second ring still has a width of 2 here, but a first width of 0 turns both off and leaves
// the plain disc.
TEST(PaintDonut, WithoutTheFirstRingThereIsNoSecond) {
    const QImage image = PaintDonut(20, 0, 2, kRed, kWhite, kBlue);
    EXPECT_TRUE(onlyColour(image, kBlue));
    EXPECT_EQ(pixelAt(image, 10, 10), kBlue.rgb());
}

// Every figure at a device pixel ratio: the same figure in the same coordinates, painted at
// that many screen pixels per label pixel, so its edges are not the 1x edges doubled.
struct RatioCase {
    // Names the failing row in the test output through SCOPED_TRACE.
    const char* figure;
    QSize size;  // in label pixels
    std::function<QImage(qreal ratio)> paint;
};

// Mixes figures with and without a pen and with solid and transparent fills, from 14 to 330 pixels
// wide.
const RatioCase kRatioCases[] = {
    {"save button",
     {330, 32},
     [](qreal r) {
         return PaintLabelA(4, 1, 330, 32, kWhite, QColor(38, 38, 38), QColor(60, 60, 60), r);
     }},
    {"drop-down row",
     {330, 32},
     [](qreal r) { return PaintLabelA(4, 0, 330, 32, kRed, kRed, kRed, r); }},
    {"button marker", {36, 36}, [](qreal r) { return PaintCircle(36, 2, kWhite, kRed, r); }},
    {"toggle marker", {24, 24}, [](qreal r) { return PaintCircle(24, 4, kBlue, kTransparent, r); }},
    {"palette cursor", {23, 23}, [](qreal r) { return PaintCircle(23, 2, kWhite, kBlue, r); }},
    {"slider knob", {14, 14}, [](qreal r) { return PaintCircle(14, 1, Qt::black, kWhite, r); }},
    {"selected toggle",
     {24, 24},
     [](qreal r) { return PaintDonut(24, 4, 2, kRed, kWhite, kTransparent, r); }},
};

TEST(PaintersAtARatio, TwiceTheRatioIsTheSameFigureWithItsOwnEdges) {
    for (const RatioCase& c : kRatioCases) {
        SCOPED_TRACE(c.figure);
        const QImage once = c.paint(1);
        const QImage twice = c.paint(2);
        ASSERT_EQ(once.size(), c.size);
        EXPECT_EQ(once.devicePixelRatio(), 1);
        ASSERT_EQ(twice.size(), c.size * 2);
        EXPECT_EQ(twice.devicePixelRatio(), 2);
        // More pixels, but the same size in label coordinates, so a label can draw either image
        // without changing its layout.
        EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(c.size));
        // Antialiased edges at the screen's pixels: blocks a doubled figure never has.
        EXPECT_GT(pixel_blocks::nonUniformBlocks(twice), c.size.width() / 2);
        // The counter-check: an image that is merely doubled scores 0, so the count above does
        // tell the two apart.
        EXPECT_EQ(pixel_blocks::nonUniformBlocks(pixel_blocks::doubled(once)), 0);
        // And it lies where the 1x figure does.
        EXPECT_LT(pixel_blocks::meanDifferenceHalved(twice, once), 6.0);
    }
}

TEST(PaintersAtARatio, FractionalRatiosCoverTheFigureAndBelowOneIsOne) {
    for (const RatioCase& c : kRatioCases) {
        SCOPED_TRACE(c.figure);
        const QImage image = c.paint(1.5);
        // Rounded up so that no part of the figure is cut off: 23 * 1.5 = 34.5 gives 35 pixels,
        // while 330 * 1.5 is 495 exactly.
        EXPECT_EQ(image.size(), QSize(qCeil(c.size.width() * 1.5), qCeil(c.size.height() * 1.5)));
        EXPECT_EQ(image.devicePixelRatio(), 1.5);
        // A ratio below 1 is raised to 1, and the image equals the plain one pixel for pixel.
        EXPECT_EQ(c.paint(0.5), c.paint(1));
    }
}

TEST(PaintersAtARatio, WithoutAScreenTheyPaintAtOne) {
    EXPECT_EQ(paintRatio(), 1);
    // Leaving out the last argument gives the same image as passing 1, which is what the tests
    // above rely on when they name no ratio.
    EXPECT_EQ(PaintCircle(24, 4, kRed, kTransparent), PaintCircle(24, 4, kRed, kTransparent, 1));
}

}  // namespace
