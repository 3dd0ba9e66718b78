// Where the frameless main window opens, over the screens and scales people have. The
// areas are logical pixels (the screen's size over its scale) less the desktop's panels.

#include "gui/widgets/frameless_window.h"

#include <gtest/gtest.h>

namespace {

constexpr QSize kWindow{1200, 700};
constexpr int kTitleBar = 50;

struct Screen {
    const char* name;
    QRect available;
};

constexpr Screen kScreens[] = {
    {"1366x768, panel below", {0, 0, 1366, 736}},
    {"1600x1000 at 125 %, panel below", {0, 0, 1280, 770}},
    {"1920x1080 at 150 %, bar above: lower than the window", {0, 27, 1280, 693}},
    {"2560x1440, taller than the window", {0, 0, 2560, 1400}},
    {"second screen right of the first", {1920, 0, 1366, 768}},
    {"second screen above the first", {0, -1080, 1920, 1050}},
    {"1024x600, narrower than the window", {0, 0, 1024, 576}},
    {"an area lower than the title bar", {0, 0, 1280, 30}},
};

}  // namespace

TEST(OpeningPosition, TheTitleBarLiesInTheFreeArea) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        const QRect& area = screen.available;
        const QPoint at = openingPosition(area, kWindow, kTitleBar);
        const QRect titleBar(at, QSize(kWindow.width(), std::min(kTitleBar, area.height())));
        if (kWindow.width() <= area.width()) {
            EXPECT_TRUE(area.contains(titleBar)) << at.x() << "," << at.y();
            // Centred across.
            EXPECT_LE(std::abs(2 * (at.x() - area.left()) + kWindow.width() - area.width()), 1);
        } else {
            // The right end, with close and minimise, in the area; the bar's top row too.
            EXPECT_EQ(at.x() + kWindow.width(), area.left() + area.width());
            EXPECT_TRUE(area.contains(QPoint(at.x() + kWindow.width() - 1, at.y())));
        }
        EXPECT_GE(at.y(), area.top());
        if (kWindow.height() <= area.height()) {
            // Centred down, the whole window in the area.
            EXPECT_LE(std::abs(2 * (at.y() - area.top()) + kWindow.height() - area.height()), 1);
            EXPECT_TRUE(area.contains(QRect(at, kWindow)));
        } else {
            EXPECT_EQ(at.y(), area.top());
        }
    }
}
