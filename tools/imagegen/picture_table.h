#pragma once
// Every picture the tool loads from its images folder, at the size of the label that shows
// it (labels stretch their picture, so any other size would be resampled on screen).

#include <string_view>

struct PictureSpec {
    std::string_view file;
    int width;
    int height;
};

inline constexpr PictureSpec kPictures[] = {
    {"home.png", 1200, 700},
    // The one-pixel edge of home.png that the connection overlay, at (1, 1), leaves open.
    {"home_top.png", 1200, 1},
    {"home_left.png", 1, 700},
    {"disconnected.png", 1210, 700},
    {"vorn_hub.png", 770, 430},
    {"message_box.png", 330, 210},
    {"alert.png", 98, 85},
    {"close_normal.png", 45, 28},
    {"close_enter.png", 45, 28},
    {"close_pressed.png", 45, 28},
    {"min_normal.png", 45, 28},
    {"min_enter.png", 45, 28},
    {"min_pressed.png", 45, 28},
    {"back_normal.png", 45, 28},
    {"back_enter.png", 45, 28},
    {"back_pressed.png", 45, 28},
    {"back_2.png", 30, 30},
    {"light_day.png", 30, 30},
    {"light_night.png", 30, 30},
    {"switch_on.png", 32, 18},
    {"switch_off.png", 32, 18},
    {"palette.png", 172, 172},
    {"slot.png", 36, 36},
    {"bin.png", 20, 20},
    {"unfold.png", 20, 20},
    {"minus_icon.png", 18, 18},
    {"add_icon.png", 18, 18},
    {"trackbar_base_1.png", 277, 14},
    {"trackbar_base_2.png", 277, 14},
    {"clutch.png", 314, 207},
    {"3dir1.png", 314, 33},
    {"3dir2.png", 113, 53},
    {"3dir3.png", 314, 33},
    {"7dir1.png", 74, 74},
    {"7dir2.png", 308, 118},
    {"t80a.png", 72, 73},
    {"icon.png", 256, 256},
};

// The window icon: one ICO container holding a PNG of the application icon per size.
inline constexpr std::string_view kIconFile = "VORN HUB.ico";
inline constexpr int kIconSizes[] = {16, 32, 48, 256};
