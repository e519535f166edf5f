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
        AttachFakeBrowser();
        LogInto(folder_);
    }
    static std::wstring Page(const wchar_t* title, const wchar_t* text) {
        return L"markup:" + BuildErrorPage(title, text);
    }
    ScratchFolder folder_;
};

TEST_F(FailurePage, SuccessWritesAndShowsNothing) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FailurePage, UnsuccessfulLoadLogsItsStatusAndShowsTheLoadFailurePage) {
    for (const std::int32_t status : {12, 0, -2147467259}) {
        SetUp();
        JudgeNavigationEnd(NavigationOutcome::Failed, status);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Navigation failed, status=" + std::to_string(status)});
        EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
    }
}

TEST_F(FailurePage, RealFailureWhileAPageShowsStillReplacesIt) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    JudgeNavigationEnd(NavigationOutcome::Failed, 13);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
}

TEST_F(FailurePage, CancellationLeavesAShowingPageAlone) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is showing
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);  // a blocked link
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FailurePage, CancellationBeforeAnythingLoadedShowsTheFailurePageOnce) {
    NavigateToGame();
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);  // the game's own first navigation was blocked
    // Showing the failure page cancels whatever was still in flight: no chain of failure pages.
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);
    EXPECT_EQ(gFakeBrowser.navigations,
              (std::vector<std::wstring>{gAppConfig.gameUrl, Page(kLoadFailedTitle, kLoadFailedText)}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Navigation failed, status=14"});
}

TEST_F(FailurePage, RetryJudgesTheNextLoadAfresh) {
    JudgeNavigationEnd(NavigationOutcome::Failed, 12);
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the failure page itself loaded
    HandleWebMessage(LR"("retry")", L"retry");
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);  // the retry was cancelled: nothing of the game is showing
    EXPECT_EQ(gFakeBrowser.navigations,
              (std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText), gAppConfig.gameUrl,
                                         Page(kLoadFailedTitle, kLoadFailedText)}));
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    HandleWebMessage(LR"("retry")", L"retry");
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is back
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);
    EXPECT_EQ(gFakeBrowser.navigations.size(), 4u);
}

TEST_F(FailurePage, ProcessFailureShowsItsPageEveryTime) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed: 1", "WebView2 process failed: 1"}));
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{Page(kProcessFailedTitle, kProcessFailedText),
                                                                    Page(kProcessFailedTitle, kProcessFailedText)}));
}

TEST_F(FailurePage, SecondFailureReplacesTheFirstWithItsOwnKind) {
    JudgeNavigationEnd(NavigationOutcome::Failed, 12);
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    EXPECT_EQ(gFakeBrowser.navigations.back(), Page(kProcessFailedTitle, kProcessFailedText));
}

TEST_F(FailurePage, WithoutAWebViewOnlyTheLogLinesAreWritten) {
    gShellState.browser = BrowserState::None;
    JudgeNavigationEnd(NavigationOutcome::Failed, 12);
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Navigation failed, status=12", "WebView2 process failed: 1"}));
}

TEST_F(FailurePage, AGameAddressThatIsNoWebAddressIsLoggedAndShowsTheFailurePage) {
    const struct {
        const wchar_t* address;
        bool loads;
    } cases[] = {
        {L"", false},
        {L"javascript:alert(1)", false},
        {L"JavaScript:document.body.innerHTML='x'", false},
        {L"about:blank", false},
        {L"data:text/html,<h1>x</h1>", false},
        {L"file:///etc/passwd", false},
        {L"ftp://127.0.0.1/game", false},
        {L"http://", false},
        {L"127.0.0.1:8080/h5/site/", false},
        {L"http://127.0.0.1:8080/h5/site/", true},
        {L"HTTPS://game.example.com/", true},
    };
    for (const auto& c : cases) {
        SetUp();
        gAppConfig.gameUrl = c.address;
        for (int attempt = 0; attempt < 2; ++attempt) {  // the start, then the player's retry
            gFakeBrowser.navigations.clear();
            if (attempt == 0) NavigateToGame(); else RetryGame();
            if (c.loads) {
                EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{c.address}) << Utf8FromWide(c.address);
                EXPECT_EQ(gShellState.page, PageState::GameLoading);
                break;
            }
            EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)})
                << Utf8FromWide(c.address) << ": nothing of the address is loaded";
            gShellState.page = PageState::Showing;  // the failure page has loaded
        }
        EXPECT_EQ(LogMessages(), c.loads ? std::vector<std::string>{}
                                         : std::vector<std::string>(2, "Game address is not an http or https address"))
            << Utf8FromWide(c.address);
    }
}

}  // namespace
