// The window's DPI changes (it moves to a monitor of another DPI): game sizes are physical pixels, so the client
// area keeps its size and only the frame follows the DPI, the window stays inside the new monitor's work area, and
// a maximised or full-screen window is left to the system.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "window/geometry.h"

namespace {

// Two monitors side by side: 100 % on the left, 200 % on the right, each with a task bar at the bottom.
const Rect kLeftWork{0, 0, 1920, 1040};
const Rect kRightWork{1920, 0, 3840, 1040};
// The frame at 96 DPI (the fake's default) and at 192 DPI.
const Rect kFrame96{-8, -31, 8, 8};
const Rect kFrame192{-16, -62, 16, 16};

class WindowDpi : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        gFakeWindow.workAreas = {kLeftWork, kRightWork};
        StartBrowser();
        CompleteFakeStart();
        gFakeWindow.calls.clear();
        gFakeBrowser = FakeBrowser{};
    }
    // The system switches the window's frame to the new DPI's, then sends the message.
    void ChangeDpi(const Rect& suggested, const Rect& frame) {
        gFakeWindow.frame = {-frame.left, -frame.top, frame.right, frame.bottom};
        OnWindowDpiChanged(suggested, frame);
    }
};

TEST_F(WindowDpi, TheClientAreaKeepsItsPhysicalSizeInsideTheNewMonitor) {
    const struct {
        const char* name;
        Rect client;
        Rect suggested;  // the system's suggestion: the logical size kept, so twice as large at 200 %
        Rect frame;
        Rect outer;  // where the window ends up
    } cases[] = {
        {"to the 200 % monitor", {0, 0, 450, 800}, {2000, 100, 2000 + 932, 100 + 1678}, kFrame192,
         {2000, 100, 2000 + 450 + 32, 100 + 800 + 78}},
        // Too tall for the work area with the bigger frame: scaled at the client's ratio, centred in the work area.
        {"a tall window to the 200 % monitor", {0, 0, 450, 1000}, {2000, 100, 2000 + 932, 100 + 2078}, kFrame192,
         {2648, 0, 2648 + 432 + 32, 1040}},
        {"a small window to the 200 % monitor", {0, 0, 450, 300}, {2000, 100, 2000 + 932, 100 + 678}, kFrame192,
         {2000, 100, 2000 + 450 + 32, 100 + 300 + 78}},
        {"near the new monitor's right edge", {0, 0, 450, 300}, {3600, 100, 3600 + 932, 100 + 678}, kFrame192,
         {3840 - 482, 100, 3840, 100 + 378}},
        {"back to the 100 % monitor", {0, 0, 450, 300}, {100, 100, 100 + 241, 100 + 189}, kFrame96,
         {100, 100, 100 + 450 + 16, 100 + 300 + 39}},
    };
    for (const auto& c : cases) {
        SetUp();
        gFakeWindow.client = c.client;
        ChangeDpi(c.suggested, c.frame);
        EXPECT_EQ(gFakeWindow.outer, c.outer) << c.name;
        if (c.outer.Height() < kRightWork.Height()) {
            EXPECT_EQ(gFakeWindow.client.Width(), c.client.Width()) << c.name << ": the game keeps its pixels";
            EXPECT_EQ(gFakeWindow.client.Height(), c.client.Height()) << c.name;
        }
        // The page is fitted to the client area it has now.
        const Rect& client = gFakeWindow.client;
        EXPECT_EQ(gShellState.browserBounds, FitBrowserArea(client.Width(), client.Height(), gShellState.aspectRatio))
            << c.name;
    }
}

TEST_F(WindowDpi, AMaximisedOrFullScreenWindowIsLeftToTheSystem) {
    const struct {
        const char* name;
        bool maximized;
        FullscreenState fullscreen;
    } cases[] = {
        {"maximised", true, FullscreenState::None},
        {"the player's full screen", false, FullscreenState::Player},
        {"the page's full screen", false, FullscreenState::Page},
    };
    for (const auto& c : cases) {
        SetUp();
        gFakeWindow.maximized = c.maximized;
        gShellState.fullscreen = c.fullscreen;
        const Rect before = gFakeWindow.outer;
        ChangeDpi({2000, 100, 2900, 1000}, kFrame192);
        EXPECT_EQ(gFakeWindow.outer, before) << c.name;
        EXPECT_TRUE(std::none_of(gFakeWindow.calls.begin(), gFakeWindow.calls.end(),
                                 [](const std::wstring& call) { return call.starts_with(L"move"); }))
            << c.name;
    }
}

}  // namespace
