/*
 * Checks how the shell window and the browser area inside it follow orientation switches, game
 * size reports, maximising and full screen. Shell code runs against fakes that record window calls
 * and browser bounds, and the tests read those records together with the shared gShellState.
 * SetOrientation and ApplyGameOrientation are called directly, while page messages go through
 * HandleWebMessage and leave their shape in pendingShape until the main loop applies it. With
 * isLoopHeld unset the fake loop applies such a message within the call; with it set, a test has
 * to call RunFakeLoopTurn. State is global, so table-driven fixture tests call SetUp again before
 * each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "window/commands.h"
#include "window/geometry.h"
#include "window/page_fullscreen.h"

namespace {

TEST(Ratios, AreTheDoublesNearestToSixteenNinthsAndNineSixteenths) {
    std::uint64_t bits = 0;
    // 16/9 has no exact binary value, so the bit pattern is compared to pin the one nearest
    // double. 9/16 is exact, which is why plain equality is enough below.
    std::memcpy(&bits, &kLandscapeRatio, sizeof bits);
    EXPECT_EQ(bits, 0x3FFC71C71C71C71Cull);
    EXPECT_EQ(kPortraitRatio, 0.5625);
}

// The side that limits the fit is kept whole; the other is truncated and centred. For 1280x720 at
// 9:16 the width is 720 * 0.5625 = 405, the left edge (1280 - 405) / 2 = 437 and the right edge
// 842. A 1000x1000 client at 16:9 gives 562.5, cut to 562. An empty client must give an empty
// area.
TEST(FitBrowserArea, CentresTheLargestAreaAtTheRatio) {
    const struct {
        int w, h;
        double ratio;
        Rect area;
    } cases[] = {
        {1280, 720, kLandscapeRatio, {0, 0, 1280, 720}},
        {1280, 720, kPortraitRatio, {437, 0, 842, 720}},
        {1000, 1000, kLandscapeRatio, {0, 219, 1000, 781}},
        {1366, 705, kLandscapeRatio, {56, 0, 1309, 705}},
        {0, 0, kLandscapeRatio, {0, 0, 0, 0}},
        {0, 0, kPortraitRatio, {0, 0, 0, 0}},
        {450, 800, 0.5625, {0, 0, 450, 800}},
    };
    for (const auto& c : cases) EXPECT_EQ(FitBrowserArea(c.w, c.h, c.ratio), c.area) << c.w << "x" << c.h;
}

class Geometry : public ::testing::Test {
protected:
    // Starts from a portrait window with a 450x800 client and an attached browser. Loops also call
    // this by hand, because a shape left over from one row could turn the next row's change into a
    // no-op.
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        gShellState.isLandscape = false;
        gShellState.aspectRatio = 0.5625;
    }
};

TEST_F(Geometry, ResizeWebViewDoesNothingWithoutAController) {
    gShellState.browser = BrowserState::None;
    FitBrowserToWindow();
    EXPECT_TRUE(gFakeBrowser.bounds.empty());
}

// The fake frame adds 16 to the width and 39 to the height, so 1280x720 has an outer size of
// 1296x759. Turned, it is 736x1319, which from the corner at 100,100 ends at 836,1419, inside the
// 2560x1560 work area.
TEST_F(Geometry, F10OnALandscapeWindowTurnsTheClientAreaKeepingTheCorner) {
    gShellState.isLandscape = true;
    gShellState.aspectRatio = kLandscapeRatio;
    gFakeWindow.workArea = {0, 0, 2560, 1560};  // the turned window fits: it keeps its corner exactly
    gFakeWindow.client = {0, 0, 1280, 720};
    gFakeWindow.outer = {100, 100, 100 + 1296, 100 + 759};
    SetOrientation(false);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 720, 1280}));
    EXPECT_EQ(gFakeWindow.outer.left, 100);
    EXPECT_EQ(gFakeWindow.outer.top, 100);
    EXPECT_FALSE(gShellState.isLandscape);
    EXPECT_EQ(gShellState.aspectRatio, kPortraitRatio);
    EXPECT_EQ(gFakeBrowser.bounds.back(), (Rect{0, 0, 720, 1280}));
}

TEST_F(Geometry, EachShapeChangeSendsTheControlOneBrowserArea) {
    // The move re-fits from its size message and the change re-fits again at its end: one area reaches the control.
    const struct {
        const char* name;
        void (*change)();
        Rect area;
    } cases[] = {
        {"F10 to landscape", [] { SetOrientation(true); }, {0, 0, 800, 450}},
        {"page message to landscape", [] { HandleWebMessage(LR"("orientation:landscape")", L"orientation:landscape"); },
         {0, 0, 800, 450}},
        {"game report", [] { ApplyGameOrientation(L"landscape", 1280, 720); }, {0, 0, 1280, 720}},
        {"while maximised", [] {
             // A maximised window keeps its 450x800 client, so only the area inside changes: 450 /
             // (16/9) is cut to 253 high and centred, giving 0,273 to 450,526.
             gFakeWindow.maximized = true;
             SetOrientation(true);
         },
         FitBrowserArea(450, 800, kLandscapeRatio)},
    };
    for (const auto& c : cases) {
        SetUp();
        c.change();
        // Comparing the whole vector makes a repeated, identical area fail too, not just a wrong
        // one.
        EXPECT_EQ(gFakeBrowser.bounds, std::vector<Rect>{c.area}) << c.name;
    }
    // A second, unchanged size message sends nothing more; the next turn sends its own area once.
    FitBrowserToWindow();
    EXPECT_EQ(gFakeBrowser.bounds.size(), 1u);
    // Continues from the last row, which left the window maximised and landscape; it must be
    // normal before the turn can reshape it.
    gFakeWindow.maximized = false;
    SetOrientation(false);
    EXPECT_EQ(gFakeBrowser.bounds.size(), 2u);
}

// The fixture is already portrait, so asking for portrait must return before any window call or
// re-fit.
TEST_F(Geometry, SameShapeChangesNothingNotEvenTheBrowserArea) {
    SetOrientation(false);
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_TRUE(gFakeBrowser.bounds.empty());
}

TEST_F(Geometry, MaximisedOrFullScreenOnlyRefitsTheBrowserArea) {
    for (const bool fullscreen : {false, true}) {
        SetUp();
        // Exactly one of the two conditions holds in each pass: maximised first, then full screen.
        gFakeWindow.maximized = !fullscreen;
        gShellState.fullscreen = fullscreen ? FullscreenState::Player : FullscreenState::None;
        gFakeWindow.workArea = {0, 0, 2560, 2000};  // room for the turned shape, which then keeps its size
        gFakeWindow.client = {0, 0, 1920, 1040};
        SetOrientation(true);
        EXPECT_TRUE(gFakeWindow.calls.empty());
        EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 1920, 1040}));
        EXPECT_EQ(gFakeBrowser.bounds.back(), FitBrowserArea(1920, 1040, kLandscapeRatio));
        // Back to normal, a later switch turns the shape the window kept.
        gFakeWindow.maximized = false;
        gShellState.fullscreen = FullscreenState::None;
        // The orientation is landscape by now although the window never moved, so this counts as a
        // real change and swaps 1920x1040 to 1040x1920. With its frame that is 1959 high, within
        // the 2000 of the work area.
        SetOrientation(false);
        EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 1040, 1920}));
    }
}

// A size that does not fit is scaled to 90% of the work area: 1040 high allows 936, and 936 *
// 0.5625 is cut to 526. Sides under 320 are raised to it, so 200x100 becomes 320x320 while the
// ratio stays 2.0. Ratios outside 0.25 to 4 fall back to 16:9 or 9:16, as 401x100 does. The
// orientation word is matched by exact case and decides only the flag; with any other word the
// sizes decide, and a square counts as portrait.
TEST_F(Geometry, GameReportsAreSizedIntoTheWorkAreaAndCentred) {
    const struct {
        const wchar_t* orientation;
        int width, height;
        Rect work;
        bool landscape;
        double ratio;
        int clientW, clientH;
    } cases[] = {
        {L"landscape", 1280, 720, {0, 0, 1920, 1040}, true, kLandscapeRatio, 1280, 720},
        {L"", 720, 1280, {0, 0, 1920, 1040}, false, 0.5625, 526, 936},
        {L"", 2560, 1440, {0, 0, 1920, 1040}, true, kLandscapeRatio, 1664, 936},
        {L"landscape", 200, 100, {0, 0, 1920, 1040}, true, 2.0, 320, 320},
        {L"", 1280, 200, {0, 0, 1920, 1040}, true, kLandscapeRatio, 1280, 320},
        {L"portrait", 1280, 720, {0, 0, 1920, 1040}, false, 1280.0 / 720.0, 1280, 720},
        {L"", 1280, 720, {0, 0, 300, 300}, true, 1280.0 / 720.0, 270, 151},
        // 1080 x 270 would be wider than the work area: scaled down at the game's ratio.
        {L"", 400, 100, {0, 0, 400, 300}, true, 4.0, 384, 96},
        {L"", 100, 400, {0, 0, 1920, 1040}, false, 0.25, 320, 400},
        {L"", 401, 100, {0, 0, 1920, 1040}, true, kLandscapeRatio, 401, 320},
        {L"", 100, 401, {0, 0, 1920, 1040}, false, kPortraitRatio, 320, 401},
        {L"", 500, 500, {0, 0, 1920, 1040}, false, 1.0, 500, 500},
        {L"Landscape", 720, 1280, {0, 0, 1920, 1040}, false, 0.5625, 526, 936},
        {L"", 1280, 720, {100, 50, 2020, 1090}, true, 1280.0 / 720.0, 1280, 720},
    };
    for (const auto& c : cases) {
        SetUp();
        gFakeWindow.workArea = c.work;
        ApplyGameOrientation(c.orientation, c.width, c.height);
        EXPECT_EQ(gShellState.isLandscape, c.landscape) << c.width << "x" << c.height;
        EXPECT_EQ(gShellState.aspectRatio, c.ratio) << c.width << "x" << c.height;
        EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, c.clientW, c.clientH})) << c.width << "x" << c.height;
        const Rect& outer = gFakeWindow.outer;
        // Centring uses the outer size, frame included, and starts from the work area's own
        // corner. For 1280x720 in 1920x1040 that is (1920 - 1296) / 2 = 312 and (1040 - 759) / 2 =
        // 140.
        EXPECT_EQ(outer.left, c.work.left + (c.work.right - outer.Width() - c.work.left) / 2);
        EXPECT_EQ(outer.top, c.work.top + (c.work.bottom - outer.Height() - c.work.top) / 2);
        // The area is fitted at the reported ratio, not the client's, so where the 320 minimum
        // stretched the client the game is centred inside it.
        EXPECT_EQ(gFakeBrowser.bounds.back(), FitBrowserArea(c.clientW, c.clientH, c.ratio));
    }
}

TEST_F(Geometry, NonPositiveGameSizesChangeNothing) {
    // Either side being zero or negative rejects the whole report, even though the word
    // "landscape" alone could have set the orientation.
    for (const auto& [w, h] : {std::pair{0, 720}, std::pair{1280, 0}, std::pair{-1, 720}, std::pair{1280, -5}}) {
        SetUp();
        ApplyGameOrientation(L"landscape", w, h);
        EXPECT_FALSE(gShellState.isLandscape);
        EXPECT_EQ(gShellState.aspectRatio, 0.5625);
        EXPECT_TRUE(gFakeWindow.calls.empty());
        EXPECT_TRUE(gFakeBrowser.bounds.empty());
    }
}

// 1600x400 is exactly 4 and is kept, while 1604x400 is 4.01 and falls back to 16:9. At the other
// end 400x1600 is exactly 0.25 and 399x1600 falls just below it.
TEST_F(Geometry, RatioBoundsAreInclusive) {
    ApplyGameOrientation(L"", 1600, 400);
    EXPECT_EQ(gShellState.aspectRatio, 4.0);
    ApplyGameOrientation(L"", 1604, 400);
    EXPECT_EQ(gShellState.aspectRatio, kLandscapeRatio);
    ApplyGameOrientation(L"", 400, 1600);
    EXPECT_EQ(gShellState.aspectRatio, 0.25);
    ApplyGameOrientation(L"", 399, 1600);
    EXPECT_EQ(gShellState.aspectRatio, kPortraitRatio);
}

// The report still updates orientation and ratio, because the area is fitted from them: 1040 *
// 16/9 is cut to 1848 wide and centred at 36 in the 1920-wide client.
TEST_F(Geometry, GameReportWhileMaximisedKeepsTheWindow) {
    gFakeWindow.maximized = true;
    gFakeWindow.client = {0, 0, 1920, 1040};
    ApplyGameOrientation(L"landscape", 1280, 720);
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeBrowser.bounds.back(), FitBrowserArea(1920, 1040, 1280.0 / 720.0));
}

TEST_F(Geometry, FullScreenCoversTheMonitorAndRestoresTheSavedPlacement) {
    gFakeWindow.monitor = {1920, 0, 3840, 1080};  // the second monitor
    // Placement and frame are copied before the toggle, since entering full screen changes the
    // live window and leaving it has to bring back these exact values.
    const NormalPlacement before = gFakeWindow.placement;
    const Rect frameBefore = gFakeWindow.frame;
    TogglePlayerFullscreen();
    EXPECT_TRUE(IsFullscreen());
    EXPECT_EQ(gFakeWindow.outer, (Rect{1920, 0, 3840, 1080}));
    // Borderless: the frame is gone while the window covers the monitor, and kept for afterwards.
    EXPECT_EQ(gFakeWindow.frame, (Rect{0, 0, 0, 0}));
    EXPECT_EQ(gFakeWindow.savedFrame, frameBefore);
    TogglePlayerFullscreen();
    EXPECT_FALSE(IsFullscreen());
    EXPECT_EQ(gFakeWindow.frame, frameBefore);
    EXPECT_EQ(gFakeWindow.placement, before);
    EXPECT_EQ(gFakeWindow.outer, before.normalOuter);
    // The recorded calls prove there was one request each way, and that leaving asks for the saved
    // 100,100,566,939: a 450x800 client plus the frame.
    EXPECT_EQ(gFakeWindow.calls,
              (std::vector<std::wstring>{L"enter fullscreen 1920,0,3840,1080", L"leave fullscreen 100,100,566,939"}));
}

// ---- bursts: a shape costs nothing until the main loop comes round ----

void Post(const std::wstring& text) { HandleWebMessage(L"\"" + text + L"\"", text); }

// Sends an object message, which has no plain string form, hence the nullopt. It carries no
// orientation word, so the sizes decide.
void PostGameSize(int width, int height) {
    const std::wstring json = L"{\"type\":\"game-orientation\",\"width\":" + std::to_wstring(width) +
                              L",\"height\":" + std::to_wstring(height) + L"}";
    HandleWebMessage(json, std::nullopt);
}

// Counts only entries that start with "move ", because the same log also holds the full-screen
// calls.
std::size_t Moves() {
    return static_cast<std::size_t>(std::count_if(gFakeWindow.calls.begin(), gFakeWindow.calls.end(),
                                                  [](const std::wstring& call) { return call.starts_with(L"move "); }));
}

TEST_F(Geometry, ABurstOfShapeMessagesCostsNothingUntilTheLoopTurnsAndThenOnlyItsLastShape) {
    const struct {
        const char* name;
        void (*burst)();
        Rect client;  // after the loop's turn
        std::size_t moves;
    } cases[] = {
        {"20,000 turns, ending where they began",
         [] { for (int i = 0; i < 10000; ++i) { Post(L"orientation:landscape"); Post(L"orientation:portrait"); } },
         {0, 0, 450, 800}, 0},
        {"20,001 turns, ending landscape",
         [] {
             // The odd turn at the end leaves landscape as the last shape, which differs from the
             // starting one and so costs a single move.
             for (int i = 0; i < 10000; ++i) { Post(L"orientation:landscape"); Post(L"orientation:portrait"); }
             Post(L"orientation:landscape");
         },
         {0, 0, 800, 450}, 1},
        {"5,000 size reports, the last 1280 x 720",
         [] {
             for (int i = 0; i < 4999; ++i) PostGameSize(400 + i % 700, 900 - i % 300);
             PostGameSize(1280, 720);
         },
         {0, 0, 1280, 720}, 1},
        {"size reports, then turns ending portrait",
         [] {
             // A turn does not replace a pending game size but follows it: the loop's turn first
             // sizes the window to 1280x720, then turns it, hence two moves. With the frame, 1001
             // + 39 fills the 1040 exactly, and 1001 * 0.5625 gives 563.
             for (int i = 0; i < 100; ++i) PostGameSize(1280, 720);
             for (int i = 0; i < 100; ++i) { Post(L"orientation:portrait"); Post(L"orientation:landscape"); }
             Post(L"orientation:portrait");
         },
         // The 1280 x 720 window turned: 720 x 1280 does not fit the 1040-high work area, so it is scaled down.
         {0, 0, 563, 1001}, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        // Has to be set after SetUp and before the burst, or the messages would take effect as
        // they arrive.
        gFakeWindow.isLoopHeld = true;
        c.burst();
        EXPECT_TRUE(gFakeWindow.calls.empty()) << c.name << ": nothing moved during the burst";
        EXPECT_TRUE(gFakeBrowser.bounds.empty()) << c.name << ": the control was not re-placed during the burst";
        RunFakeLoopTurn();
        EXPECT_EQ(gFakeWindow.client, c.client) << c.name;
        EXPECT_EQ(Moves(), c.moves) << c.name;
        // A burst that ends on the starting shape makes no move, yet one re-fit is still allowed.
        EXPECT_LE(gFakeBrowser.bounds.size(), std::max<std::size_t>(c.moves, 1)) << c.name << ": one area per move";
        EXPECT_FALSE(gShellState.pendingShape) << c.name;
        RunFakeLoopTurn();  // a second turn has nothing left to do
        EXPECT_EQ(Moves(), c.moves) << c.name;
    }
}

// The window manager answers one request at a time: a turn asked before it has answered the last is applied once the
// answer has settled the window, so that the answer to one turn cannot be taken for another's.
TEST_F(Geometry, ATurnAskedBeforeTheWindowManagerHasAnsweredWaitsForTheAnswer) {
    gFakeWindow.isLoopHeld = true;
    gFakeWindow.isAwaitingWindowManager = true;
    Post(L"orientation:landscape");
    RunFakeLoopTurn();
    EXPECT_EQ(Moves(), 0u) << "nothing moves while the last request is unanswered";
    // The loop's turn must leave the shape pending rather than drop it, or the request would be
    // lost once the answer comes.
    EXPECT_TRUE(gShellState.pendingShape);
    gFakeWindow.isAwaitingWindowManager = false;
    // Clearing the flag alone applies nothing; this notification makes the pending shape due
    // again, and the held loop then needs a turn to carry it out.
    OnWindowNormal();
    RunFakeLoopTurn();
    EXPECT_EQ(Moves(), 1u);
    EXPECT_GT(gFakeWindow.client.Width(), gFakeWindow.client.Height()) << "the window turned to landscape";
}

TEST_F(Geometry, ARetryAfterABurstOfTurnsLoadsTheGameAtOnce) {
    gAppConfig.gameUrl = L"http://127.0.0.1:8080/h5/site/";
    gShellState.page = PageState::Showing;
    gFakeWindow.isLoopHeld = true;
    for (int i = 0; i < 20000; ++i) Post(i % 2 ? L"orientation:portrait" : L"orientation:landscape");
    Post(L"retry");
    // Checked with no loop turn in between, so the navigation must have happened inside the retry
    // message itself. The window is still untouched because the burst's shape remains pending.
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{L"http://127.0.0.1:8080/h5/site/"})
        << "the retry did not wait for the burst's shape";
    EXPECT_TRUE(gFakeWindow.calls.empty());
}

// ---- a shape asked for in full screen or maximised is the shape afterwards ----

TEST_F(Geometry, AShapeAskedForInFullScreenOrMaximisedIsAppliedOnceTheWindowIsNormalAgain) {
    const Rect start = gFakeWindow.outer;
    const struct {
        const char* name;
        // Each row runs enter, ask and leave in that order. The shape is requested while the
        // window cannot be resized, and leave is what makes it normal again.
        void (*enter)();
        void (*ask)();
        void (*leave)();
        Rect client;  // once normal again
        Rect outer;
    } cases[] = {
        {"F11, turn, F11", [] { TogglePlayerFullscreen(); }, [] { Post(L"orientation:landscape"); },
         [] { TogglePlayerFullscreen(); }, {0, 0, 800, 450}, {start.left, start.top, start.left + 816, start.top + 489}},
        {"F11, game size, Escape", [] { TogglePlayerFullscreen(); }, [] { PostGameSize(1280, 720); },
         [] { RunWindowCommand(CommandForKey(Key::Escape)); }, {0, 0, 1280, 720}, {312, 140, 312 + 1296, 140 + 759}},
        {"the page's full screen, turn, the page leaves", [] { OnPageFullscreenChanged(PageFullscreen::Entered); },
         [] { Post(L"orientation:landscape"); }, [] { OnPageFullscreenChanged(PageFullscreen::Left); },
         {0, 0, 800, 450}, {start.left, start.top, start.left + 816, start.top + 489}},
        {"maximised, turn, un-maximised", [] { gFakeWindow.maximized = true; }, [] { Post(L"orientation:landscape"); },
         [] {
             gFakeWindow.maximized = false;
             OnWindowNormal();
         },
         {0, 0, 800, 450}, {start.left, start.top, start.left + 816, start.top + 489}},
        {"maximised, turn and back, un-maximised", [] { gFakeWindow.maximized = true; },
         [] {
             // Turning there and back still leaves a shape pending, but it equals the window's
             // own, so applying it must not shift the window from its start.
             Post(L"orientation:landscape");
             Post(L"orientation:portrait");
         },
         [] {
             gFakeWindow.maximized = false;
             OnWindowNormal();
         },
         {0, 0, 450, 800}, start},
        {"F11 from maximised, turn, F11 back to maximised, un-maximised", [] {
             gFakeWindow.maximized = true;
             TogglePlayerFullscreen();
         },
         [] { Post(L"orientation:landscape"); },
         [] {
             // Leaving full screen returns to maximised here, which is not yet normal, so the
             // shape has to survive this step and wait for OnWindowNormal.
             TogglePlayerFullscreen();
             EXPECT_TRUE(gShellState.pendingShape) << "still maximised: the shape waits";
             gFakeWindow.maximized = false;
             OnWindowNormal();
         },
         {0, 0, 800, 450}, {start.left, start.top, start.left + 816, start.top + 489}},
    };
    for (const auto& c : cases) {
        SetUp();
        c.enter();
        // Entering full screen logs a call of its own; clearing the log lets the next check see
        // only what the request caused.
        gFakeWindow.calls.clear();
        c.ask();
        EXPECT_TRUE(gFakeWindow.calls.empty()) << c.name << ": full screen and maximised keep their frame";
        EXPECT_TRUE(gShellState.pendingShape) << c.name;
        c.leave();
        EXPECT_EQ(gFakeWindow.client, c.client) << c.name;
        EXPECT_EQ(gFakeWindow.outer, c.outer) << c.name;
        // Reads the last area held in the shell state; if none was ever set, the empty default
        // fails the comparison.
        EXPECT_EQ(gShellState.browserBounds.value_or(Rect{}),
                  FitBrowserArea(c.client.Width(), c.client.Height(), gShellState.aspectRatio))
            << c.name << ": the game fills the new shape";
        EXPECT_FALSE(gShellState.pendingShape) << c.name;
    }
}

}  // namespace
