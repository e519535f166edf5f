// When the browser process itself exits, the control is closed for good: the host brings a new browser up, which
// shows the process-failure page, and the player's "retry" loads the game in it.
#include <gtest/gtest.h>

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "browser/storage_settle.h"
#include "browser/visibility_once.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"
#include "window/geometry.h"

namespace {

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);  // E_FAIL

std::wstring ProcessPage() { return L"markup:" + BuildErrorPage(kProcessFailedTitle, kProcessFailedText); }

class BrowserRestart : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
        // A browser that came up and showed the game.
        StartBrowser();
        CompleteFakeStart();
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
        gFakeBrowser = FakeBrowser{};
    }
    ScratchFolder folder_;
};

TEST_F(BrowserRestart, BrowserExitBringsUpANewBrowserThatShowsTheFailurePageThenRetryLoadsTheGame) {
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: 0"}));
    // Nothing is asked of the closed control; a new one is.
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"Start"});
    EXPECT_EQ(gFakeBrowser.starts.back().profileFolder, gShellState.profileFolder);
    // The count of the page's saves first, then the shape's report, in every top document.
    EXPECT_EQ(gFakeBrowser.starts.back().documentScript,
              std::wstring(kVisibilityOnceScript) + L"\n" + kStorageSettleScript);
    EXPECT_EQ(gFakeBrowser.starts.back().pageScript, kOrientationScript);

    CompleteFakeStart();
    // The new browser is placed, then shows the failure page instead of the game.
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"Start", L"SetBounds", L"Focus", L"ShowMarkup"}));
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
    EXPECT_EQ(gShellState.browser, BrowserState::Running);

    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the failure page is showing
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{ProcessPage(), gAppConfig.gameUrl}));
    EXPECT_TRUE(gFakeWindow.errorBoxes.empty());
}

TEST_F(BrowserRestart, EachProcessFailureIsLoggedWithItsKindAndOnlyALostPageIsReplaced) {
    const struct {
        const char* name;
        BrowserProcessFailure failure;
        std::int32_t kind;
        bool showsFailurePage;
    } cases[] = {
        {"page process exited", BrowserProcessFailure::PageProcessExited, 1, true},
        {"page unresponsive", BrowserProcessFailure::PageUnresponsive, 2, false},
        {"frame process exited", BrowserProcessFailure::FrameProcessExited, 3, false},
        {"utility process exited", BrowserProcessFailure::UtilityProcessExited, 4, false},
        {"GPU process exited", BrowserProcessFailure::GpuProcessExited, 6, false},
        {"unknown process exited", BrowserProcessFailure::Unknown, 9, false},
        {"a kind newer than the list", static_cast<BrowserProcessFailure>(12), 12, false},
    };
    for (const auto& c : cases) {
        SetUp();
        LogInto(folder_);
        OnProcessFailed(c.failure);
        EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: " + std::to_string(c.kind)}))
            << c.name;
        if (c.showsFailurePage) {
            // The same control shows the page; "retry" loads the game in it.
            EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"ShowMarkup"}) << c.name;
            EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()}) << c.name;
            JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
            HandleWebMessage(LR"("retry")", L"retry");
            EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl) << c.name;
        } else {
            // The game stays as it is: nothing is asked of the control.
            EXPECT_TRUE(gFakeBrowser.calls.empty()) << c.name;
            EXPECT_EQ(gShellState.page, PageState::Showing) << c.name;
        }
        EXPECT_TRUE(HasBrowser()) << c.name;
        EXPECT_TRUE(gFakeWindow.errorBoxes.empty()) << c.name;
    }
}

TEST_F(BrowserRestart, AHangingPageReportedAgainAndAgainKeepsTheGameAndOnlyAddsLogLines) {
    for (int i = 0; i < 3; ++i) OnProcessFailed(BrowserProcessFailure::PageUnresponsive);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: 2",
                                                       "WebView2 process failed", "Failed process kind: 2",
                                                       "WebView2 process failed", "Failed process kind: 2"}));
    EXPECT_TRUE(gFakeBrowser.calls.empty());
    // When the page's process then really exits, the page is lost and the failure page shows.
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
}

TEST_F(BrowserRestart, ANewBrowserThatCannotStartIsReportedLikeAtStartUp) {
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    OnBrowserStartFailed(BrowserStartFailure::EngineFailed, L"WebView2 environment initialization", kFail);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: 0",
                                                       "WebView2 environment initialization failed: -2147467259"}));
    EXPECT_EQ(StartupFailureBoxes(), std::vector<std::wstring>{kEnvironmentFailedMessage});
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    // The old control, whose browser process exited, is let go; nothing else reaches a control that is gone.
    FitBrowserToWindow();
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"Start", L"Close"}));
    EXPECT_EQ(gShellState.browser, BrowserState::None);
}

// A browser process that exits again and again: each exit within the cap brings a new control (which shows the
// failure page); the next exit inside the window ends the restarts with the start-up box; exits spread out in time,
// or a retry of the player's in between, start the count afresh.
TEST_F(BrowserRestart, RestartsAreCappedWithinTheWindowAndTheRetryStartsAfresh) {
    const std::int64_t kSecond = 1000;
    const struct {
        const char* name;
        std::vector<std::int64_t> gapsMs;  // before each exit
        bool retryBeforeLast;
        int restarts;  // new controls asked for
        bool givesUp;
    } cases[] = {
        {"one exit", {0}, false, 1, false},
        {"three quick exits", {0, kSecond, kSecond}, false, 3, false},
        {"four quick exits", {0, kSecond, kSecond, kSecond}, false, 3, true},
        {"five quick exits", {0, kSecond, kSecond, kSecond, kSecond}, false, 3, true},
        {"four exits, the first a minute before the last", {0, 20 * kSecond, 20 * kSecond, 20 * kSecond}, false, 4,
         false},
        {"four quick exits, the player retried before the last", {0, kSecond, kSecond, kSecond}, true, 4, false},
    };
    for (const auto& c : cases) {
        SetUp();
        LogInto(folder_);
        int exits = 0;
        for (std::size_t i = 0; i < c.gapsMs.size(); ++i) {
            gFakeNowMs += c.gapsMs[i];
            if (c.retryBeforeLast && i + 1 == c.gapsMs.size()) {
                JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the failure page shows
                HandleWebMessage(LR"("retry")", L"retry");
                JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is back
            }
            if (!HasBrowser()) break;
            OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
            ++exits;
            if (gFakeBrowser.starts.size() == static_cast<std::size_t>(exits)) CompleteFakeStart();
        }
        EXPECT_EQ(static_cast<int>(gFakeBrowser.starts.size()), c.restarts) << c.name;
        const std::vector<std::string> messages = LogMessages();
        const bool gaveUp = !messages.empty() && messages.back() == "WebView2 browser process keeps exiting; not restarted";
        EXPECT_EQ(gaveUp, c.givesUp) << c.name;
        if (c.givesUp) {
            EXPECT_EQ(StartupFailureBoxes(), std::vector<std::wstring>{kControllerFailedMessage}) << c.name;
            EXPECT_EQ(gFakeBrowser.calls.back(), L"Close") << c.name << ": the closed control is let go";
            EXPECT_EQ(gShellState.browser, BrowserState::None) << c.name;
        } else {
            EXPECT_TRUE(gFakeWindow.errorBoxes.empty()) << c.name;
            EXPECT_EQ(gFakeBrowser.navigations.back(), ProcessPage())
                << c.name << ": the new control shows the failure page";
        }
    }
}

}  // namespace
