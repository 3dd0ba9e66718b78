/*
 * Converts between HSV and RGB, and between hue with saturation and a point on the palette disc.
 * HSVtoRGB truncates its channels, so RGBtoHSV cannot just invert the formula: it makes a rounded
 * estimate and tries the neighbours through HSVtoRGB itself. The two palette functions share one
 * centre and a y axis that grows downwards, which is why upward angles have a negative y offset.
 * No state is kept between calls.
 */
#include "core/colour/colour_math.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamping comes before the cast because converting an out-of-range double to an integer type is
// undefined.
std::uint8_t toChannel(double value) {
    const double truncated = std::trunc(value);
    return static_cast<std::uint8_t>(std::clamp(truncated, 0.0, 255.0));
}

}  // namespace

void HSVtoRGB(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int32_t h, std::int32_t s,
              std::int32_t v) {
    // Single precision here: 100 * 2.55f rounds to exactly 255, where double gives 254.99...
    const float V = static_cast<float>(v) * 2.55f;
    // The smallest channel: 0 at full saturation, equal to V at none, which gives grey.
    const float m =
        static_cast<float>((100.0 - static_cast<double>(s)) * static_cast<double>(V) / 100.0);
    std::int32_t k = h / 60;
    std::int32_t offset = h - 60 * k;
    // Without this, 360 would give k = 6 and land in the default case with offset 0, drawing
    // magenta instead of red.
    if (h == 360) {
        k = 0;
        offset = 0;
    }
    // The ramp within a 60-degree sector, from 0 towards V - m. For h = 30, s = 100, v = 100 it is
    // 127.5, so the colour is 255, 127, 0.
    const float d = static_cast<float>(static_cast<double>(offset) *
                                       (static_cast<double>(V) - static_cast<double>(m)) / 60.0);
    const double dV = V, dm = m, dd = d;
    double cr, cg, cb;
    switch (k) {
        case 0:
            cr = dV;
            cg = dd + dm;
            cb = dm;
            break;
        case 1:
            cr = dV - dd;
            cg = dV;
            cb = dm;
            break;
        case 2:
            cr = dm;
            cg = dV;
            cb = dd + dm;
            break;
        case 3:
            cr = dm;
            cg = dV - dd;
            cb = dV;
            break;
        case 4:
            cr = dd + dm;
            cg = dm;
            cb = dV;
            break;
        // Sector 5, and whatever k an out-of-range hue gives outside 0 to 4.
        default:
            cr = dV;
            cg = dm;
            cb = dV - dd;
            break;
    }
    *r = toChannel(cr);
    *g = toChannel(cg);
    *b = toChannel(cb);
}

// Gets y from the sine and x from Pythagoras, which loses the sign, so the hue range decides
// between left and right of the centre.
void HSV2Location(std::int32_t H, std::int32_t S, double* x, double* y) {
    // The remainder keeps the sign of H, hence the second step: -30 stays -30, then becomes 330.
    if (H < 0 || H > 360) H = (H % 360 + 360) % 360;
    S = std::clamp<std::int32_t>(S, 0, 100);
    // Integer division drops the fraction: S = 50 gives 37, not 37.5.
    const double r = static_cast<double>((S * 75) / 100);
    *y = 75 - std::sin(H * kPalettePi * 2 / 360) * r;
    // Never negative for in-range input; the guard keeps rounding from ever giving NaN.
    const double t = std::sqrt(std::max(0.0, r * r - (*y - 75) * (*y - 75)));
    *x = (H >= 91 && H <= 269) ? 75 - t : 75 + t;
}

void Location2HSV(double* x, double* y, double* H, double* S) {
    const double dx = *x - 75;
    const double dy = *y - 75;
    double d = std::sqrt(dy * dy + dx * dx);
    // Must return before the division by d below.
    if (d == 0) {
        *H = 0;
        *S = 0;
        return;
    }
    // Below 1 exactly when the point lies outside: at (225, 75) d is 150 and k is 0.5, which moves
    // x to 150. d then becomes 75, so the saturation comes out as 100.
    const double k = 75 / d;
    if (k < 1) {
        *x = dx * k + 75;
        *y = dy * k + 75;
        d = 75;
    }
    // Clamped so a moved point a hair past the rim cannot push asin out of its domain.
    const double sine = std::clamp((*y - 75) / d, -1.0, 1.0);
    // asin covers only -90 to 90 degrees, so the side of the centre picks the formula. At (22, 22)
    // a is -45, and the left half gives 180 - 45 = 135.
    const double a = std::asin(sine) * 360 * 0.5 / kPalettePi;
    if (*x <= 75)
        *H = 180 + a;
    else if (*y < 75)
        *H = -a;
    else
        *H = 360 - a;
    *S = d * 100 / 75;
}

void RGBtoHSV(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int32_t* h, std::int32_t* s,
              std::int32_t* v) {
    const int hi = std::max({r, g, b});
    const int lo = std::min({r, g, b});
    const int span = hi - lo;
    double hue = 0.0;
    if (span > 0) {
        // Adding 6 before fmod keeps hues just below red positive: 255, 0, 128 gives about 329.9
        // instead of -30.1. Greys skip this, as span would divide by zero.
        if (hi == r)
            hue = 60.0 * std::fmod((g - b) / double(span) + 6.0, 6.0);
        else if (hi == g)
            hue = 60.0 * ((b - r) / double(span) + 2.0);
        else
            hue = 60.0 * ((r - g) / double(span) + 4.0);
    }
    // A hue of 359.6 rounds to 360, which the remainder turns into 0.
    const int h0 = static_cast<int>(std::lround(hue)) % 360;
    const int s0 = hi == 0 ? 0 : static_cast<int>(std::lround(100.0 * span / hi));
    const int v0 = static_cast<int>(std::lround(hi / 2.55));
    // The hub's own conversion truncates: keep the neighbour whose colour comes closest,
    // the rounded colour itself on a tie.
    auto distance = [&](int ch, int cs, int cv) {
        std::uint8_t R = 0, G = 0, B = 0;
        HSVtoRGB(&R, &G, &B, ch, cs, cv);
        return (R - r) * (R - r) + (G - g) * (G - g) + (B - b) * (B - b);
    };
    *h = h0;
    *s = std::clamp(s0, 0, 100);
    *v = std::clamp(v0, 0, 100);
    int best = distance(*h, *s, *v);
    // Tries 125 candidates, wrapping hue and clamping the others; the repeats this causes at the
    // edges cannot win, since only a strictly smaller distance replaces the best.
    for (int dh = -2; dh <= 2; ++dh) {
        for (int ds = -2; ds <= 2; ++ds) {
            for (int dv = -2; dv <= 2; ++dv) {
                const int ch = (h0 + dh + 360) % 360;
                const int cs = std::clamp(s0 + ds, 0, 100);
                const int cv = std::clamp(v0 + dv, 0, 100);
                const int d = distance(ch, cs, cv);
                if (d < best) {
                    best = d;
                    *h = ch;
                    *s = cs;
                    *v = cv;
                }
            }
        }
    }
}
