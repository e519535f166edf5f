// The desktop's scale: a desktop that says 200 % only through its font DPI gets the window scale, with the font DPI
// divided by it; anything else stands as it is. And physical pixels on a scaled window system.
#include <gtest/gtest.h>

#include <optional>

#include "base/logical_pixels.h"
#include "platform/events.h"

namespace {

TEST(ChooseDesktopScale, TakesTheScaleOnlyFromAWholeMultipleOfTheUnscaledDpi) {
    const struct {
        const char* what;
        DesktopScaleFacts facts;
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

TEST(LogicalPixels, RoundToTheNearestFitASizeAndCoverAMinimum) {
    const struct {
        int physical, scale, nearest, within, covering;
    } cases[] = {
        {360, 1, 360, 360, 360}, {359, 1, 359, 359, 359}, {450, 2, 225, 225, 225}, {358, 2, 179, 179, 179},
        {359, 2, 180, 179, 180}, {335, 2, 168, 167, 168}, {151, 2, 76, 75, 76},    {703, 2, 352, 351, 352},
        {4, 3, 1, 1, 2},         {5, 3, 2, 1, 2},         {-3, 2, -1, -2, -1},     {-4, 2, -2, -2, -2},
        {0, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogicalFromPhysical(c.physical, c.scale), c.nearest) << c.physical << " at " << c.scale;
        EXPECT_EQ(LogicalWithin(c.physical, c.scale), c.within) << c.physical << " at " << c.scale;
        EXPECT_EQ(LogicalCovering(c.physical, c.scale), c.covering) << c.physical << " at " << c.scale;
    }
}

}  // namespace
