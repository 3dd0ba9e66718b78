/*
 * Checks the conversions between stored colours, screen colours and points on a colour wheel. Hue
 * is in degrees, saturation and value in percent, and RGB channels run from 0 to 255. The wheel is
 * a disc of radius 75 centred on (75, 75), with hue 0 to the right and hue 90 at the top, where y
 * is 0. HSV2Location places a cursor for a hue and saturation, and Location2HSV reads one back,
 * pulling points outside the disc onto its rim. Worked examples are joined by sweeps over many
 * inputs and by round trips.
 */
#include "core/colour/colour_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct RgbCase {
    int h, s, v;
    int r, g, b;
};

// Channels are cut to whole numbers, not rounded: hue 30 puts green at 127.5, stored as 127, and
// hue 359 leaves blue at 255 / 60 = 4.25, stored as 4. For 45, 60, 100 the lowest channel is 255 *
// 0.4 = 102, and green lies three quarters of the way up to 255, at 216.75, stored as 216.
constexpr RgbCase kRgbCases[] = {
    {0, 100, 100, 255, 0, 0},     {60, 100, 100, 255, 255, 0},  {120, 100, 100, 0, 255, 0},
    {180, 100, 100, 0, 255, 255}, {240, 100, 100, 0, 0, 255},   {300, 100, 100, 255, 0, 255},
    {359, 100, 100, 255, 0, 4},   {360, 100, 100, 255, 0, 0},   {30, 100, 100, 255, 127, 0},
    {90, 100, 100, 127, 255, 0},  {270, 100, 100, 127, 0, 255}, {200, 100, 100, 0, 170, 255},
    {45, 60, 100, 255, 216, 102}, {0, 50, 100, 255, 127, 127},  {0, 0, 100, 255, 255, 255},
    {0, 100, 0, 0, 0, 0},         {137, 42, 0, 0, 0, 0},        {359, 100, 0, 0, 0, 0},
};

TEST(HSVtoRGB, WorkedValues) {
    for (const RgbCase& c : kRgbCases) {
        // No expected channel is 1, so an output that is never written fails the case.
        std::uint8_t r = 1, g = 1, b = 1;
        HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
        EXPECT_EQ(r, c.r) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(g, c.g) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(b, c.b) << c.h << "," << c.s << "," << c.v;
    }
}

TEST(HSVtoRGB, UnsaturatedIsTheSameGreyForEveryHue) {
    for (int v : {0, 37, 50, 100}) {
        std::uint8_t r0, g0, b0;
        HSVtoRGB(&r0, &g0, &b0, 0, 0, v);
        EXPECT_TRUE(r0 == g0 && g0 == b0) << v;
        for (int h = 0; h <= 360; ++h) {
            std::uint8_t r, g, b;
            HSVtoRGB(&r, &g, &b, h, 0, v);
            ASSERT_EQ(r, r0) << h << " " << v;
            ASSERT_EQ(g, g0) << h << " " << v;
            ASSERT_EQ(b, b0) << h << " " << v;
        }
    }
}

TEST(HSVtoRGB, FullValueNeverLosesTheTopChannel) {
    // The brightest channel of a full-value colour is 255 for every hue and saturation.
    for (int h = 0; h <= 360; ++h) {
        for (int s = 0; s <= 100; ++s) {
            std::uint8_t r, g, b;
            HSVtoRGB(&r, &g, &b, h, s, 100);
            ASSERT_EQ(std::max({r, g, b}), 255) << h << " " << s;
        }
    }
}

// Saturation 150 would put the lowest channel at 255 * (1 - 1.5) = -127.5, and value 255 would put
// the top one near 650. Neither fits a byte, so they must end at 0 and 255.
TEST(HSVtoRGB, OutOfRangeInputsClampInsteadOfWrapping) {
    std::uint8_t r, g, b;
    HSVtoRGB(&r, &g, &b, 0, 150, 100);  // floor below zero
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    HSVtoRGB(&r, &g, &b, 0, 0, 255);  // value above 100
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
}

struct LocationCase {
    int H, S;
    double x, y;
    // The whole pixel is checked apart from the exact point, because a tiny error can move it: hue
    // 180 gives y = 74.99999973, which truncates to 74 and not 75.
    int truncatedX, truncatedY;
};

// The radius is S * 75 / 100 in whole pixels: S = 50 gives 37, so x is 112; S = 2 gives 1; S = 1
// gives 0, which is the centre for any hue.
constexpr LocationCase kLocationCases[] = {
    {0, 100, 150, 75, 150, 75},   {90, 100, 75, 0, 75, 0},
    {270, 100, 75, 150, 75, 150}, {45, 100, 128.03300863658546, 21.966991458603317, 128, 21},
    {0, 50, 112, 75, 112, 75},    {180, 100, 0, 74.99999973076549, 0, 74},
    {0, 0, 75, 75, 75, 75},       {200, 1, 75, 75, 75, 75},
    {0, 2, 76, 75, 76, 75},
};

TEST(HSV2Location, Examples) {
    for (const LocationCase& c : kLocationCases) {
        double x = -1, y = -1;
        HSV2Location(c.H, c.S, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.H << "," << c.S;
        EXPECT_NEAR(y, c.y, 1e-9) << c.H << "," << c.S;
        EXPECT_EQ(static_cast<int>(x), c.truncatedX) << c.H << "," << c.S;
        EXPECT_EQ(static_cast<int>(y), c.truncatedY) << c.H << "," << c.S;
    }
}

TEST(HSV2Location, RadiusIsWholePixelsAndSidesFollowTheHue) {
    for (int H = 0; H <= 360; ++H) {
        for (int S = 0; S <= 100; ++S) {
            double x, y;
            HSV2Location(H, S, &x, &y);
            ASSERT_FALSE(std::isnan(x) || std::isnan(y)) << H << " " << S;
            const double r = std::hypot(x - 75, y - 75);
            // Integer division on purpose: S = 99 must give a radius of 74, not 74.25.
            ASSERT_NEAR(r, (S * 75) / 100, 1e-6) << H << " " << S;
            // Only the side of the centre line is checked. Hues within 2 degrees of vertical are
            // left out, since x is then close to 75 and a small error could put it on either side.
            // A radius of 0 gives exactly 75, so equality is allowed.
            if (H > 92 && H < 268) {
                ASSERT_LE(x, 75) << H << " " << S;
            }
            if (H < 88 || H > 272) {
                ASSERT_GE(x, 75) << H << " " << S;
            }
        }
    }
}

struct HueCase {
    double x, y;
    // Where the caller's point must stand after the call; it differs from x, y only for points
    // outside the disc.
    double movedX, movedY;
    double H, S;
    int truncatedH, truncatedS;
};

// The rightmost point reads as hue 360, not 0. Hues may lie a hair off the whole degree, and
// truncation shows it: the top reads 89.99999989718 and so 89, the bottom 270.00000010282 and so
// 270. Saturation is the distance in percent of 75: (100, 50) is 35.36 away, giving 47.14.
constexpr HueCase kHueCases[] = {
    {150, 75, 150, 75, 360, 100, 360, 100},
    {200, 75, 150, 75, 360, 100, 360, 100},
    {0, 75, 0, 75, 180, 100, 180, 100},
    {75, 0, 75, 0, 89.99999989718, 100, 89, 100},
    {75, 150, 75, 150, 270.00000010282, 100, 270, 100},
    {100, 50, 100, 50, 45.00000005141, 47.14045207910317, 45, 47},
    {33, 33, 33, 33, 134.99999994859, 79.19595949289332, 134, 79},
    // Outside the disc on a diagonal: pulled onto the rim along the ray.
    {175, -25, 75 + 75 / std::sqrt(2.0), 75 - 75 / std::sqrt(2.0), 45.00000005141, 100, 45, 100},
    {-100, 75, 0, 75, 180, 100, 180, 100},
};

TEST(Location2HSV, Examples) {
    for (const HueCase& c : kHueCases) {
        // Location2HSV writes to the point it is given, so it works on copies of the table's
        // values.
        double x = c.x, y = c.y, H = -1, S = -1;
        Location2HSV(&x, &y, &H, &S);
        EXPECT_NEAR(x, c.movedX, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.movedY, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(H, c.H, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(S, c.S, 1e-9) << c.x << "," << c.y;
        EXPECT_EQ(static_cast<int>(H), c.truncatedH) << c.x << "," << c.y;
        EXPECT_EQ(static_cast<int>(S), c.truncatedS) << c.x << "," << c.y;
    }
}

// Compared without tolerance, because a saturation of 99.999 on the rim would truncate to 99.
TEST(Location2HSV, RimClampMovesTheCallersPointAndSaturationIsExactlyFull) {
    double x = 200, y = 75, H, S;
    Location2HSV(&x, &y, &H, &S);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 75);
    EXPECT_EQ(H, 360);
    EXPECT_EQ(S, 100);

    x = 75;
    y = 75 - 300;
    Location2HSV(&x, &y, &H, &S);
    EXPECT_EQ(x, 75);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(S, 100);
}

TEST(Location2HSV, InsideTheDiscThePointIsLeftAlone) {
    double x = 100.25, y = 50.5, H, S;
    Location2HSV(&x, &y, &H, &S);
    EXPECT_EQ(x, 100.25);
    EXPECT_EQ(y, 50.5);
}

// The centre has no direction, so its hue is fixed at 0. Starting H and S at -1 proves that both
// are written.
TEST(Location2HSV, CentreIsHueZeroSaturationZero) {
    double x = 75, y = 75, H = -1, S = -1;
    Location2HSV(&x, &y, &H, &S);
    EXPECT_EQ(x, 75);
    EXPECT_EQ(y, 75);
    EXPECT_EQ(H, 0);
    EXPECT_EQ(S, 0);
}

TEST(ColourMath, RoundTripKeepsHueWithinADegree) {
    // Placing the cursor for a stored colour and reading it back must not drift far.
    for (int H = 0; H < 360; H += 7) {
        double x, y, h, s;
        HSV2Location(H, 100, &x, &y);
        Location2HSV(&x, &y, &h, &s);
        // Difference between the hues taken the short way round: stored hue 0 reads back as 360,
        // and fmod(900, 360) - 180 gives 0 rather than 360.
        const double diff = std::fabs(std::fmod(h - H + 540.0, 360.0) - 180.0);
        EXPECT_LT(diff, 1e-6) << H;
        EXPECT_NEAR(s, 100, 1e-9) << H;
    }
}

TEST(RGBtoHSV, ColoursTheHubCanShowExactlyComeBackExactly) {
    struct Case {
        std::uint8_t r, g, b;
        int h, s, v;
    };
    // Greys have no hue and come back with hue and saturation 0. For 255, 170, 0 the hue is 60 *
    // 170 / 255 = 40.
    const Case cases[] = {
        {255, 0, 0, 0, 100, 100},   {0, 255, 0, 120, 100, 100}, {0, 0, 255, 240, 100, 100},
        {255, 255, 255, 0, 0, 100}, {0, 0, 0, 0, 0, 0},         {255, 170, 0, 40, 100, 100},
    };
    for (const Case& c : cases) {
        std::int32_t h = -1, s = -1, v = -1;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}

TEST(RGBtoHSV, AnyColourLandsOnAStoredColourThatLooksClose) {
    // The steps 17, 15 and 51 all divide 255, so each channel is tried at both 0 and 255.
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 51) {
                std::int32_t h = 0, s = 0, v = 0;
                RGBtoHSV(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), &h, &s, &v);
                // Hue 360 is not accepted here, unlike the hue that Location2HSV reads on the
                // right rim.
                ASSERT_TRUE(h >= 0 && h < 360 && s >= 0 && s <= 100 && v >= 0 && v <= 100);
                std::uint8_t R, G, B;
                HSVtoRGB(&R, &G, &B, h, s, v);
                // Value and saturation steps are 1% (2.55 levels): a few levels at most.
                EXPECT_LE(std::abs(R - r), 4) << r << "," << g << "," << b;
                // The byte is promoted to int before the subtraction, so a channel that comes back
                // darker gives a small negative number and does not wrap.
                EXPECT_LE(std::abs(G - g), 4) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(B - b), 4) << r << "," << g << "," << b;
            }
        }
    }
}

}  // namespace
