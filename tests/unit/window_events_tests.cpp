// The main window's activation, minimise and restore, and moves, as the core answers them: the page takes the keys
// whenever the window is active, is hidden while minimised, and a shape asked for meanwhile is there on restore.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/close_sequence.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/page_bridge.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "window/commands.h"
#include "window/geometry.h"

namespace {

// A minimised window has an empty client area, as Windows reports it; coming back it has the one of its outer
// rectangle again.
void Minimize() {
    // The client area is emptied before the event is raised, so a handler that reads it already
    // sees the minimised window.
    gFakeWindow.client = {0, 0, 0, 0};
    OnWindowStateChanged(WindowState::Minimized);
}

// The client is the outer rectangle less the frame's thicknesses: 466 x 839 outside gives 450 x
// 800 inside, the frame taking 16 across and 39 down. It is set before the event, so a shape left
// waiting is applied to a window that has its area back.
void Restore() {
    const Rect& o = gFakeWindow.outer;
    const Rect& f = gFakeWindow.frame;
    gFakeWindow.client = {0, 0, o.Width() - f.left - f.right, o.Height() - f.top - f.bottom};
    OnWindowStateChanged(WindowState::Shown);
}

// Whole entries are compared, arguments included, so a "SetVisible Hidden" does not count towards
// "SetVisible Visible".
long Count(const std::wstring& call) {
    return std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), call);
}

// Starts with a running control and an empty record. The fake browser is replaced after the start,
// so its calls, bounds and counters hold just what the test causes, while gShellState still knows
// the started control and the area it was given.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        StartBrowser();
        CompleteFakeStart();
        gFakeBrowser = FakeBrowser{};
    }
};

// A second start brings the window back as a restore would: minimised to where it was, maximised to its normal
// place; full screen stays (a restore would shrink it to a small frameless window).
TEST(SecondStartShow, AsARestoreWouldExceptFullScreen) {
    const struct {
        const char* what;
        bool minimised, maximised, fullscreen;
        SecondStartShow show;
    } cases[] = {
        {"normal", false, false, false, SecondStartShow::AsItIs},
        {"minimised", true, false, false, SecondStartShow::Restored},
        {"minimised from maximised", true, true, false, SecondStartShow::Restored},
        {"maximised", false, true, false, SecondStartShow::Normal},
        {"full screen", false, false, true, SecondStartShow::AsItIs},
        {"full screen from maximised", false, true, true, SecondStartShow::AsItIs},
        {"minimised from full screen", true, false, true, SecondStartShow::Restored},
    };
    for (const auto& c : cases) {
        ResetFakes();
        gShellState.fullscreen = c.fullscreen ? FullscreenState::Player : FullscreenState::None;
        EXPECT_EQ(ShowForSecondStart(c.minimised, c.maximised), c.show) << c.what;
    }
    ResetFakes();
}

// Comparing the whole list pins the order as well as the content: placed, given the keys, then
// navigated, with no SetVisible in an ordinary start.
TEST(WindowEventsStart, TheNewControlTakesTheKeysOnceItIsPlaced) {
    ResetFakes();
    StartBrowser();
    CompleteFakeStart();
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"Start", L"SetBounds", L"Focus", L"Navigate"}));
}

TEST(WindowEventsStart, AControlCreatedWhileTheWindowIsMinimisedStartsHiddenAndWithoutTheKeys) {
    ResetFakes();
    // Set after the reset and before the start, so that the start itself meets a minimised window.
    gShellState.isMinimized = true;
    StartBrowser();
    CompleteFakeStart();
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Hidden);
    EXPECT_EQ(gFakeBrowser.focusRequests, 0);
    EXPECT_TRUE(gFakeBrowser.bounds.empty()) << "no place from an empty client area";
    Restore();
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible);
    EXPECT_EQ(gFakeBrowser.focusRequests, 1);
    EXPECT_EQ(gFakeBrowser.bounds.back(), (Rect{0, 0, 450, 800}));
}

TEST_F(WindowEvents, EachActivationGivesThePageTheKeys) {
    // i is the running total: a second activation in a row is not dropped as a repeat, unlike a
    // second minimise or cover.
    for (int i = 1; i <= 3; ++i) {
        OnWindowActivated();
        EXPECT_EQ(gFakeBrowser.focusRequests, i);
    }
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>(3, L"Focus"));
}

TEST_F(WindowEvents, NothingIsAskedOfAControlThatIsNotThere) {
    // The fake still records whatever reaches it, so an empty record shows that the handlers look
    // at this state before they call.
    gShellState.browser = BrowserState::None;
    OnWindowActivated();
    OnWindowMoved();
    Minimize();
    Restore();
    EXPECT_TRUE(gFakeBrowser.calls.empty());
}

TEST_F(WindowEvents, MinimiseHidesThePageAndRestoreShowsItPlacedAndFocused) {
    Minimize();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"SetVisible Hidden"});
    // Neither an empty area nor the activation that precedes the restore reaches the hidden control.
    FitBrowserToWindow();
    OnWindowActivated();
    Minimize();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"SetVisible Hidden"});
    Restore();
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"SetVisible Hidden", L"SetVisible Visible", L"Focus"}));
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible);
    EXPECT_TRUE(gFakeBrowser.bounds.empty()) << "the control kept its place; the same area is not sent again";
    Restore();
    EXPECT_EQ(Count(L"SetVisible Visible"), 1) << "a repeat of the shown state is no news";
}

TEST_F(WindowEvents, AMovedWindowTellsTheControl) {
    OnWindowMoved();
    OnWindowMoved();
    EXPECT_EQ(gFakeBrowser.moveNotices, 2);
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>(2, L"NotifyWindowMoved"));
}

TEST_F(WindowEvents, AShapeAskedForWhileMinimisedIsTheShapeAfterRestore) {
    // Taken after the fixture's own SetUp. The loop runs SetUp again before each row, which brings
    // this same place back, so rows may use it as their expected corner or whole rectangle.
    const Rect start = gFakeWindow.outer;
    const struct {
        const char* name;
        // A plain function pointer takes just lambdas without captures, so each change works
        // through the globals and cannot use start.
        void (*change)();
        Rect client;      // after restore
        Rect outerAfter;  // after restore, screen coordinates
    } cases[] = {
        // 1280 x 720 fits 90 % of the 1920 x 1040 work area unscaled, centred in it.
        {"game reports landscape", [] { ApplyGameOrientation(L"landscape", 1280, 720); }, {0, 0, 1280, 720},
         {312, 140, 312 + 1296, 140 + 759}},
        // 720 x 1280 scaled to 90 % of 1040 (936): 526 x 936.
        {"game reports portrait", [] { ApplyGameOrientation(L"portrait", 720, 1280); }, {0, 0, 526, 936},
         {689, 32, 689 + 542, 32 + 975}},
        {"page asks for landscape", [] { HandleWebMessage(LR"("orientation:landscape")", L"orientation:landscape"); },
         {0, 0, 800, 450}, {start.left, start.top, start.left + 816, start.top + 489}},
        {"landscape then portrait again", [] {
             SetOrientation(true);
             SetOrientation(false);
         },
         {0, 0, 450, 800}, start},
        {"game size, then a turn", [] {
             // The turn acts on the waiting 1280 x 720, not on the 450 x 800 the window still has.
             // Of the 1040 high work area the frame leaves 1001, and 1001 * 720 / 1280 gives 563
             // across. With its frame that is 579, so left is (1920 - 579) / 2 = 670.
             ApplyGameOrientation(L"landscape", 1280, 720);
             SetOrientation(false);
         },
         // The turned 720 x 1280 would leave the 1040-high work area: scaled down at its ratio, centred in it.
         {0, 0, 563, 1001}, {670, 0, 670 + 579, 0 + 1040}},
    };
    // SetUp is called by hand because gtest runs it once per test, not per row; without it a row
    // would start from the shape and the calls of the row before.
    for (const auto& c : cases) {
        SetUp();
        Minimize();
        c.change();
        EXPECT_TRUE(gFakeWindow.calls.empty()) << c.name << ": a minimised window is not moved";
        EXPECT_TRUE(gFakeBrowser.bounds.empty()) << c.name;
        Restore();
        EXPECT_EQ(gFakeWindow.client, c.client) << c.name;
        EXPECT_EQ(gFakeWindow.outer, c.outerAfter) << c.name;
        // The area the control holds (sent now, or kept from before when the shape came back to the same).
        EXPECT_EQ(gShellState.browserBounds.value_or(Rect{}),
                  FitBrowserArea(c.client.Width(), c.client.Height(), gShellState.aspectRatio))
            << c.name << ": the page fills the new shape";
        EXPECT_FALSE(gShellState.pendingShape) << c.name;
        EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible) << c.name;
    }
}

TEST_F(WindowEvents, AShapeAskedForWhileMinimisedFromMaximisedLeavesTheMaximisedWindowAlone) {
    Minimize();
    ApplyGameOrientation(L"landscape", 1280, 720);
    // Set between the request and the restore, so the waiting shape meets a maximised window. The
    // outer rectangle stays as it was, hence a 450 x 800 client, in which the 16:9 page is 450
    // wide and about 253 high.
    gFakeWindow.maximized = true;  // restored to its maximised placement
    Restore();
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeBrowser.bounds.back(), FitBrowserArea(450, 800, 1280.0 / 720.0)) << "the area takes the new ratio";
}

}  // namespace

namespace {

TEST_F(WindowEvents, ACoveredWindowHidesThePageAndUncoveredShowsItAgain) {
    OnWindowCoverChanged(WindowCover::Covered);
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"SetVisible Hidden"});
    OnWindowCoverChanged(WindowCover::Covered);
    EXPECT_EQ(Count(L"SetVisible Hidden"), 1) << "a repeat of the cover is no news";
    OnWindowCoverChanged(WindowCover::Uncovered);
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"SetVisible Hidden", L"SetVisible Visible"}));
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible);
    EXPECT_EQ(Count(L"Focus"), 0) << "uncovering takes nothing from the window that holds the keys";
}

// Minimised and covered hide the page independently: ending one must not show it while the other
// lasts. Here the restore comes first and the uncovering shows the page.
TEST_F(WindowEvents, AWindowStillCoveredKeepsItsPageHiddenWhenRestoredAndShowsItWhenUncovered) {
    OnWindowCoverChanged(WindowCover::Covered);
    Minimize();
    Restore();
    EXPECT_EQ(Count(L"SetVisible Visible"), 0);
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Hidden);
    OnWindowCoverChanged(WindowCover::Uncovered);
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible);
}

// The same rule in the other order: the uncovering comes first and the restore shows the page.
TEST_F(WindowEvents, AMinimisedWindowUncoveredStaysHiddenUntilRestored) {
    Minimize();
    OnWindowCoverChanged(WindowCover::Covered);
    OnWindowCoverChanged(WindowCover::Uncovered);
    EXPECT_EQ(Count(L"SetVisible Visible"), 0);
    Restore();
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Visible);
}

TEST_F(WindowEvents, APageUnloadingForTheCloseStaysHiddenWhenTheWindowIsUncovered) {
    OnWindowCoverChanged(WindowCover::Covered);
    // Asked for while the page is already hidden, so the uncovering that follows would show it
    // again if the close were not taken into account.
    OnCloseRequested();
    OnWindowCoverChanged(WindowCover::Uncovered);
    EXPECT_EQ(Count(L"SetVisible Visible"), 0);
}

TEST(WindowEventsStart, AControlCreatedWhileTheWindowIsCoveredStartsHidden) {
    ResetFakes();
    gShellState.cover = WindowCover::Covered;
    StartBrowser();
    CompleteFakeStart();
    EXPECT_EQ(gFakeBrowser.visibility, BrowserVisibility::Hidden);
}

// The restore has two effects to hold back here, the showing and the focus, so both are counted.
TEST_F(WindowEvents, APageUnloadingForTheCloseStaysHiddenWhenTheWindowComesBack) {
    Minimize();
    OnCloseRequested();
    Restore();
    EXPECT_EQ(Count(L"SetVisible Visible"), 0);
    EXPECT_EQ(Count(L"Focus"), 0);
}

}  // namespace
