#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

const std::wstring kHead =
    L"<!doctype html><meta charset='utf-8'><style>body{margin:0;background:#111;color:#eee;font-family:Segoe UI;"
    L"display:grid;place-items:center;height:100vh;text-align:center}button{padding:10px 24px;font-size:16px}"
    L"</style><div><h2>";
const std::wstring kTail = L"</p><button onclick=\"chrome.webview.postMessage('retry')\">重试</button></div>";

TEST(BuildErrorPage, HeadTitleMiddleTextTailAndNothingElse) {
    ASSERT_EQ(kHead.size(), 226u);
    ASSERT_EQ(kTail.size(), 75u);
    EXPECT_EQ(BuildErrorPage(kLoadFailedTitle, kLoadFailedText),
              kHead + L"游戏加载失败" + L"</h2><p>" + L"请检查网络连接后重试。" + kTail);
    EXPECT_EQ(BuildErrorPage(L"", L""), kHead + L"</h2><p>" + kTail);
}

class FailurePage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeController();
        LogInto(folder_);
    }
    static std::wstring Page(const wchar_t* title, const wchar_t* text) {
        return L"markup:" + BuildErrorPage(title, text);
    }
    ScratchFolder folder_;
};

TEST_F(FailurePage, SuccessWritesAndShowsNothing) {
    OnNavigationCompleted(true, 0, false);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FailurePage, UnsuccessfulLoadLogsItsStatusAndShowsTheLoadFailurePage) {
    for (const std::int32_t status : {12, 0, -2147467259}) {
        SetUp();
        OnNavigationCompleted(false, status, false);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Navigation failed, status=" + std::to_string(status)});
        EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
    }
}

TEST_F(FailurePage, RealFailureWhileAPageShowsStillReplacesIt) {
    OnNavigationCompleted(true, 0, false);
    OnNavigationCompleted(false, 13, false);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
}

TEST_F(FailurePage, CancellationLeavesAShowingPageAlone) {
    OnNavigationCompleted(true, 0, false);  // the game is showing
    OnNavigationCompleted(false, 14, true);  // a blocked link
    OnNavigationCompleted(false, 14, true);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FailurePage, CancellationBeforeAnythingLoadedShowsTheFailurePageOnce) {
    NavigateToGame();
    OnNavigationCompleted(false, 14, true);  // the game's own first navigation was blocked
    // Showing the failure page cancels whatever was still in flight: no chain of failure pages.
    OnNavigationCompleted(false, 14, true);
    OnNavigationCompleted(false, 14, true);
    EXPECT_EQ(gFakeBrowser.navigations,
              (std::vector<std::wstring>{gAppConfig.gameUrl, Page(kLoadFailedTitle, kLoadFailedText)}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Navigation failed, status=14"});
}

TEST_F(FailurePage, RetryJudgesTheNextLoadAfresh) {
    OnNavigationCompleted(false, 12, false);
    OnNavigationCompleted(true, 0, false);  // the failure page itself loaded
    HandleWebMessage(LR"("retry")", L"retry");
    OnNavigationCompleted(false, 14, true);  // the retry was cancelled: nothing of the game is showing
    EXPECT_EQ(gFakeBrowser.navigations,
              (std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText), gAppConfig.gameUrl,
                                         Page(kLoadFailedTitle, kLoadFailedText)}));
    OnNavigationCompleted(true, 0, false);
    HandleWebMessage(LR"("retry")", L"retry");
    OnNavigationCompleted(true, 0, false);  // the game is back
    OnNavigationCompleted(false, 14, true);
    EXPECT_EQ(gFakeBrowser.navigations.size(), 4u);
}

TEST_F(FailurePage, ProcessFailureShowsItsPageEveryTime) {
    OnNavigationCompleted(true, 0, false);
    OnProcessFailed();
    OnProcessFailed();
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "WebView2 process failed"}));
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{Page(kProcessFailedTitle, kProcessFailedText),
                                                                    Page(kProcessFailedTitle, kProcessFailedText)}));
}

TEST_F(FailurePage, SecondFailureReplacesTheFirstWithItsOwnKind) {
    OnNavigationCompleted(false, 12, false);
    OnNavigationCompleted(true, 0, false);
    OnProcessFailed();
    EXPECT_EQ(gFakeBrowser.navigations.back(), Page(kProcessFailedTitle, kProcessFailedText));
}

TEST_F(FailurePage, WithoutAWebViewOnlyTheLogLinesAreWritten) {
    gShellState.webView = nullptr;
    OnNavigationCompleted(false, 12, false);
    OnProcessFailed();
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Navigation failed, status=12", "WebView2 process failed"}));
}

}  // namespace
