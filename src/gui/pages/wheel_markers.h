#pragma once
// Where the settings page puts a marker over each wheel control on the hub picture, in the
// picture's coordinates. The picture generator draws every control under its marker from
// this same table.

namespace wheel {

enum class MarkerLook { Disc, Ring, Plain, SelectionRing };

struct MarkerPlace {
    int label;  // the settings page's label number, which is the control index for 14..27
    int x, y, width, height;
    MarkerLook look;
};

inline constexpr MarkerPlace kMarkers[] = {
    {14, 142, 42, 36, 36, MarkerLook::Disc},
    {15, 187, 266, 36, 36, MarkerLook::Disc},
    {16, 245, 337, 36, 36, MarkerLook::Disc},
    {17, 480, 336, 36, 36, MarkerLook::Disc},
    {18, 537, 266, 36, 36, MarkerLook::Disc},
    {19, 581, 42, 36, 36, MarkerLook::Disc},
    {20, 220, 49, 24, 24, MarkerLook::Ring},
    {21, 521, 49, 24, 24, MarkerLook::Ring},
    {22, 6, 15, 92, 329, MarkerLook::Plain},
    {23, 666, 19, 92, 329, MarkerLook::Plain},
    {24, 98, 263, 60, 75, MarkerLook::Plain},
    {25, 605, 264, 60, 75, MarkerLook::Plain},
    {26, 164, 328, 60, 60, MarkerLook::Plain},
    {27, 541, 328, 60, 60, MarkerLook::Plain},
    {28, 164, 328, 60, 60, MarkerLook::SelectionRing},
    {29, 541, 328, 60, 60, MarkerLook::SelectionRing},
};

}  // namespace wheel
