// When the browser process itself exits, the control is closed for good: the host brings a new browser up, which
// shows the process-failure page, and the player's "retry" loads the game in it.
#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "browser/browser_startup.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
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
        InitWebView();
        OnEnvironmentCreated(0, true);
        OnControllerCreated(0, true);
        OnNavigationCompleted(true, 0, false);
        gFakeBrowser = FakeBrowser{};
    }
    ScratchFolder folder_;
};

TEST_F(BrowserRestart, BrowserExitBringsUpANewBrowserThatShowsTheFailurePageThenRetryLoadsTheGame) {
    gShellState.isBrowserGone = true;  // what the platform's handler sets for this kind of failure
    OnProcessFailed();
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"WebView2 process failed"});
    // Nothing is asked of the closed control; a new environment is.
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"CreateEnvironment"});
    EXPECT_EQ(gFakeBrowser.lastBrowserArguments, L"--disable-features=msEdgeSidebarV2");

    EXPECT_EQ(OnEnvironmentCreated(0, true), 0);
    EXPECT_EQ(OnControllerCreated(0, true), 0);
    // The new browser gets the whole set-up, then the failure page instead of the game.
    EXPECT_EQ(gFakeBrowser.calls,
              (std::vector<std::wstring>{L"CreateEnvironment", L"CreateController", L"StoreController", L"SetBounds",
                                         L"AcceleratorKeyHandler", L"DisableDefaultFeatures", L"AddScript",
                                         L"NewWindowHandler", L"NavigationStartingHandler",
                                         L"NavigationCompletedHandler", L"WebMessageHandler", L"ProcessFailedHandler",
                                         L"NavigateToString"}));
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
    EXPECT_FALSE(gShellState.isBrowserGone);

    OnNavigationCompleted(true, 0, false);  // the failure page is showing
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{ProcessPage(), gAppConfig.gameUrl}));
    EXPECT_TRUE(gFakeBrowser.messageBoxes.empty());
}

TEST_F(BrowserRestart, OtherProcessFailuresKeepTheControlAndShowThePageInIt) {
    OnProcessFailed();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"NavigateToString"});
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);
}

TEST_F(BrowserRestart, ANewBrowserThatCannotStartIsReportedLikeAtStartUp) {
    gShellState.isBrowserGone = true;
    OnProcessFailed();
    EXPECT_EQ(OnEnvironmentCreated(kFail, true), kFail);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed",
                                                       "WebView2 environment initialization failed: -2147467259"}));
    EXPECT_EQ(gFakeBrowser.messageBoxes, std::vector<std::wstring>{kEnvironmentFailedMessage});
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
}

}  // namespace
