// The desktop's scale: a desktop that says 200 % only through its font DPI gets the window scale, with the font DPI
// divided by it; anything else stands as it is. And physical pixels on a scaled window system.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/logical_pixels.h"
#include "platform/events.h"
#include "tests/unit/test_support.h"
#include "window/desktop_scale.h"

namespace {

TEST(ChooseDesktopScale, TakesTheScaleOnlyFromAWholeMultipleOfTheUnscaledDpi) {
    const struct {
        const char* what;
        // In order: whether a scale was named, the window scale, the font DPI. The screen's
        // shorter side is left out here, and no row is cut back for it: 288 / 96 = 3 stands.
        DesktopScaleFacts facts;
        // nullopt means the desktop's own settings stay as they are. 240 / 96 = 2.5 is no whole
        // scale, so even a large DPI gets nullopt.
        std::optional<DesktopScale> scale;
    } cases[] = {
        {"Xft.dpi 192 alone", {false, 1, 192.0}, DesktopScale{2, 96.0}},
        {"Xft.dpi 288 alone", {false, 1, 288.0}, DesktopScale{3, 96.0}},
        {"96 dpi", {false, 1, 96.0}, std::nullopt},
        {"150 %: no integer scale", {false, 1, 144.0}, std::nullopt},
        {"250 %: no integer scale", {false, 1, 240.0}, std::nullopt},
        {"just off 192", {false, 1, 191.0}, std::nullopt},
        {"below 96", {false, 1, 48.0}, std::nullopt},
        {"GDK_SCALE or XSETTINGS named a scale", {true, 1, 192.0}, std::nullopt},
        {"already scaled", {false, 2, 192.0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseDesktopScale(c.facts), c.scale) << c.what;
}

// The screen holds a game at the scale chosen: a scale below 1 or past kMinScaledScreenSide logical pixels on the
// screen's shorter side is brought within it, and the start's first lines name what was left out.
TEST(ChooseDesktopScale, KeepsTheScaleWithinWhatTheScreenHolds) {
    // On a side of 800, DPI 9600 comes down to 240, a zoom of 2.5 that leaves 800 / 2.5 = 320
    // logical pixels. The window takes the whole part, 2, and the font DPI the rest, 240 / 2 =
    // 120. A side of 600 allows 600 / 320 = 1.875, so scale 1 with 96 x 1.875 = 180. DPI 9601 is
    // no multiple of 96, so the scale stays 1 and the font DPI carries all 240.
    const struct {
        const char* what;
        DesktopScaleFacts facts;
        std::optional<DesktopScale> scale;
        std::vector<std::string> lines;
    } cases[] = {
        {"GDK_SCALE=-1", {true, -1, 96.0, 800}, DesktopScale{1, 96.0}, {"Ignored window scale -1; using 1"}},
        {"GDK_SCALE=1000 on 1280 x 800", {true, 1000, 96.0, 800}, DesktopScale{2, 96.0},
         {"Ignored window scale 1000; using 2"}},
        {"GDK_SCALE=2 on 1280 x 800 stands", {true, 2, 96.0, 800}, std::nullopt, {}},
        {"GDK_SCALE=3 on 3840 x 2160 stands", {true, 3, 96.0, 2160}, std::nullopt, {}},
        {"Xft.dpi 192 on 1280 x 800", {false, 1, 192.0, 800}, DesktopScale{2, 96.0}, {}},
        {"Xft.dpi 9600: a whole multiple, far past the screen", {false, 1, 9600.0, 800}, DesktopScale{2, 120.0},
         {"Ignored font DPI 9600; using 240"}},
        {"Xft.dpi 96000 on 1920 x 1080", {false, 1, 96000.0, 1080}, DesktopScale{3, 108.0},
         {"Ignored font DPI 96000; using 324"}},
        {"Xft.dpi 9601: a zoom alone", {false, 1, 9601.0, 800}, DesktopScale{1, 240.0},
         {"Ignored font DPI 9601; using 240"}},
        {"GDK_SCALE=2 and Xft.dpi 9600", {true, 2, 9600.0, 800}, DesktopScale{2, 120.0},
         {"Ignored font DPI 9600; using 240"}},
        {"150 % on a 1024 x 600 screen stands", {false, 1, 144.0, 600}, std::nullopt, {}},
        {"300 % on a 1024 x 600 screen", {false, 1, 288.0, 600}, DesktopScale{1, 180.0},
         {"Ignored font DPI 288; using 180"}},
    };
    for (const auto& c : cases) {
        // A new folder and log for each row, so the lines compared are this row's alone.
        ScratchFolder folder;
        LogInto(folder);
        EXPECT_EQ(ChooseDesktopScale(c.facts), c.scale) << c.what;
        // ChooseDesktopScale only notes what it left out, and this call writes it, so it has to
        // come second. A row with no lines that follows one with a line would fail if the earlier
        // note were still held.
        WriteIgnoredDesktopScale();
        EXPECT_EQ(LogMessages(), c.lines) << c.what;
    }
}

TEST(LogicalPixels, RoundToTheNearestFitASizeAndCoverAMinimum) {
    const struct {
        // nearest rounds halves upward, within rounds down and covering rounds up, below zero as
        // well: -3 at scale 2 is -1.5, giving -1, -2 and -1. Plain integer division would cut
        // toward zero and give -1 for within.
        int physical, scale, nearest, within, covering;
    } cases[] = {
        {360, 1, 360, 360, 360}, {359, 1, 359, 359, 359}, {450, 2, 225, 225, 225}, {358, 2, 179, 179, 179},
        {359, 2, 180, 179, 180}, {335, 2, 168, 167, 168}, {151, 2, 76, 75, 76},    {703, 2, 352, 351, 352},
        {4, 3, 1, 1, 2},         {5, 3, 2, 1, 2},         {-3, 2, -1, -2, -1},     {-4, 2, -2, -2, -2},
        {0, 2, 0, 0, 0},
    };
    // Scale 1 must return its input from all three, so an unscaled desktop sees no change.
    for (const auto& c : cases) {
        EXPECT_EQ(LogicalFromPhysical(c.physical, c.scale), c.nearest) << c.physical << " at " << c.scale;
        EXPECT_EQ(LogicalWithin(c.physical, c.scale), c.within) << c.physical << " at " << c.scale;
        EXPECT_EQ(LogicalCovering(c.physical, c.scale), c.covering) << c.physical << " at " << c.scale;
    }
}

}  // namespace
