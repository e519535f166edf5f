// When the browser process itself exits, the control is closed for good: the host brings a new browser up, which
// shows the process-failure page, and the player's "retry" loads the game in it.
#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "window/geometry.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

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
        OnNavigationCompleted(NavigationOutcome::Succeeded, 0);
        gFakeBrowser = FakeBrowser{};
    }
    ScratchFolder folder_;
};

TEST_F(BrowserRestart, BrowserExitBringsUpANewBrowserThatShowsTheFailurePageThenRetryLoadsTheGame) {
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"WebView2 process failed"});
    // Nothing is asked of the closed control; a new one is.
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"Start"});
    EXPECT_EQ(gFakeBrowser.starts.back().browserArguments, L"--disable-features=msEdgeSidebarV2");
    EXPECT_EQ(gFakeBrowser.starts.back().pageScript, std::wstring(kOrientationScript));

    CompleteFakeStart();
    // The new browser is placed, then shows the failure page instead of the game.
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"Start", L"SetBounds", L"ShowMarkup"}));
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
    EXPECT_FALSE(gShellState.isRestartAfterBrowserExit);

    OnNavigationCompleted(NavigationOutcome::Succeeded, 0);  // the failure page is showing
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{ProcessPage(), gAppConfig.gameUrl}));
    EXPECT_TRUE(gFakeWindow.errorBoxes.empty());
}

TEST_F(BrowserRestart, OtherProcessFailuresKeepTheControlAndShowThePageInIt) {
    for (const auto failure : {BrowserProcessFailure::PageProcessExited, BrowserProcessFailure::PageUnresponsive,
                               BrowserProcessFailure::FrameProcessExited, BrowserProcessFailure::OtherProcessExited}) {
        SetUp();
        OnProcessFailed(failure);
        EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"ShowMarkup"});
        EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
        HandleWebMessage(LR"("retry")", L"retry");
        EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);
    }
}

TEST_F(BrowserRestart, ANewBrowserThatCannotStartIsReportedLikeAtStartUp) {
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    OnBrowserStartFailed(BrowserStartStage::Environment, kFail);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed",
                                                       "WebView2 environment initialization failed: -2147467259"}));
    EXPECT_EQ(StartupFailureBoxes(), std::vector<std::wstring>{kEnvironmentFailedMessage});
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    ResizeWebView();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"Start"}) << "nothing reaches a control that is gone";
}

}  // namespace
