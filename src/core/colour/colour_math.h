#pragma once
// Hue/saturation/value arithmetic and the palette geometry. LED colours are stored as HSV;
// RGB exists only on screen. Every step's precision is fixed so that stored (truncated)
// hue and saturation and the colours drawn for them always agree.

#include <cstdint>

// The palette disc, in cursor top-left coordinates: centre (75, 75), radius 75.
constexpr double kPaletteCentre = 75.0;
constexpr double kPaletteRadius = 75.0;
// Both directions use this value of pi, not the full-precision one: it decides how
// results right on a quadrant boundary truncate.
constexpr double kPalettePi = 3.14159265;

// h in degrees (0..360, 360 is red like 0), s and v in percent (0..100). Inputs outside
// those ranges (only from out-of-range hub bytes) go through the same formulas, with each
// channel clamped to 0..255 instead of wrapping.
void HSVtoRGB(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int32_t h, std::int32_t s,
              std::int32_t v);

// The stored H (0..359), S and V (0..100) whose HSVtoRGB colour comes closest to r, g, b.
void RGBtoHSV(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int32_t* h, std::int32_t* s,
              std::int32_t* v);

// The cursor position (top-left) for hue H and saturation S. The radius is quantised to
// whole pixels: (S * 75) / 100. Hues outside 0..360 are taken modulo 360 and saturations
// are clamped to 0..100.
void HSV2Location(std::int32_t H, std::int32_t S, double* x, double* y);

// Hue and saturation (not yet truncated) of the cursor position *x, *y. A position outside
// the disc is moved along its ray onto the rim and written back to *x, *y. At the exact
// centre the hue is undefined; it is reported as 0 (every hue is the same grey there).
void Location2HSV(double* x, double* y, double* H, double* S);
