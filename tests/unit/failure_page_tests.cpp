#include <gtest/gtest.h>

#include <algorithm>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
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
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: 1", "WebView2 process failed",
                                                       "Failed process kind: 1"}));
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
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Navigation failed, status=12", "WebView2 process failed",
                                                       "Failed process kind: 1"}));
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

namespace {

// The failure page's own retry, as the log and the fake window see it.
class AutoRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
    }
    // The game's load fails with `status` (the failure page then loads).
    static void Fail(std::int32_t status, const HttpAnswer& answer = {}) {
        JudgeNavigationEnd(NavigationOutcome::Failed, status, NavigationSource::Host, answer);
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    }
    static long GameLoads() {
        return std::count(gFakeBrowser.navigations.begin(), gFakeBrowser.navigations.end(), gAppConfig.gameUrl);
    }
    static long RetryLines() {
        const auto lines = LogMessages();
        return std::count(lines.begin(), lines.end(), Utf8FromWide(kAutoRetryLog));
    }
    ScratchFolder folder_;
};

// The failure page's cases; a server's "later" with a page of its own keeps that page (http_error_answer_tests).
TEST_F(AutoRetryTest, ANetworkErrorOrAServersLaterRetriesByItself) {
    constexpr AnswerDocument kEmpty = AnswerDocument::Absent;
    const struct {
        std::int32_t status;
        HttpAnswer httpAnswer;
        bool retries;
    } cases[] = {
        {kWebErrorCannotConnect, 0, true},         {kWebErrorHostNameNotResolved, 0, true},
        {kWebErrorTimeout, 0, true},               {kWebErrorServerUnreachable, 0, true},
        {kWebErrorConnectionAborted, 0, true},     {kWebErrorConnectionReset, 0, true},
        {kWebErrorDisconnected, 0, true},          {kWebErrorCertificateCommonNameIsIncorrect, 0, false},
        {kWebErrorCertificateExpired, 0, false},   {kWebErrorClientCertificateContainsErrors, 0, false},
        {kWebErrorCertificateRevoked, 0, false},   {kWebErrorCertificateIsInvalid, 0, false},
        {kWebErrorHttpInvalidServerResponse, 0, false}, {kWebErrorRedirectFailed, 0, false},
        {kWebErrorUnexpectedError, 0, false},      {kWebErrorUnknown, 0, false},
        {kWebErrorUnknown, 404, false},            {kWebErrorUnknown, {404, kEmpty}, false},
        {kWebErrorUnknown, {503, kEmpty}, true},   {kWebErrorCannotConnect, {502, kEmpty}, true},
    };
    for (const auto& c : cases) {
        SetUp();
        NavigateToGame();
        Fail(c.status, c.httpAnswer);
        const std::string what = "status " + std::to_string(c.status) + ", http " + std::to_string(c.httpAnswer.status);
        EXPECT_EQ(gFakeWindow.retryTimerMs, c.retries ? kFirstAutoRetryDelayMs : 0) << what;
        OnRetryTimerElapsed();
        OnNetworkAvailable();
        EXPECT_EQ(GameLoads(), c.retries ? 2 : 1) << what;
        EXPECT_EQ(RetryLines(), c.retries ? 1 : 0) << what;
    }
    // A blocked first load is a cancellation: the player decides.
    SetUp();
    NavigateToGame();
    JudgeNavigationEnd(NavigationOutcome::Cancelled, kWebErrorOperationCanceled);
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0);
}

// The log's clock for the tests that let the retry timers' time pass.
std::int64_t gLogNow = 0;

TEST_F(AutoRetryTest, EachWaitIsTwiceTheOneBeforeUpToAMinute) {
    // The waits pass as they would: the log's budget windows pass with them.
    gLogNow = 0;
    SetLogRepeatClock([] { return gLogNow; });
    NavigateToGame();
    std::vector<int> waits;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Fail(kWebErrorCannotConnect);
        waits.push_back(gFakeWindow.retryTimerMs);
        gLogNow += gFakeWindow.retryTimerMs;
        OnRetryTimerElapsed();
    }
    EXPECT_EQ(waits, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(GameLoads(), 9);
    EXPECT_EQ(RetryLines(), 8);
}

TEST_F(AutoRetryTest, NothingStartsWhileARetryIsUnderWay) {
    NavigateToGame();
    Fail(kWebErrorCannotConnect);
    OnRetryTimerElapsed();  // the game loads again
    OnRetryTimerElapsed();  // a late timer
    OnNetworkAvailable();
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(GameLoads(), 2);
    EXPECT_EQ(RetryLines(), 1);
}

TEST_F(AutoRetryTest, TheNetworkComingBackRetriesAtOnceAndTheWaitsGoOnGrowing) {
    NavigateToGame();
    Fail(kWebErrorHostNameNotResolved);
    OnRetryTimerElapsed();
    Fail(kWebErrorHostNameNotResolved);
    ASSERT_EQ(gFakeWindow.retryTimerMs, 4000);
    OnNetworkAvailable();
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0) << "the timer stops";
    EXPECT_EQ(GameLoads(), 3);
    Fail(kWebErrorHostNameNotResolved);
    EXPECT_EQ(gFakeWindow.retryTimerMs, 8000) << "the report cut the wait short; the next one is twice as long";
    // Within a second of the report that cut a wait short, another changes nothing; after it, one does.
    gFakeNowMs += kNetworkReportsMergedMs - 1;
    OnNetworkAvailable();
    EXPECT_EQ(GameLoads(), 3);
    EXPECT_EQ(gFakeWindow.retryTimerMs, 8000);
    gFakeNowMs += 1;
    OnNetworkAvailable();
    EXPECT_EQ(GameLoads(), 4);
    // A failure page that waits for the player stays: only a network error's page retries.
    SetUp();
    NavigateToGame();
    Fail(kWebErrorCertificateExpired);
    OnNetworkAvailable();
    EXPECT_EQ(GameLoads(), 1);
}

TEST_F(AutoRetryTest, ThePlayersRetryAndTheGameComingBackStartTheWaitsAgain) {
    for (const bool byPlayer : {true, false}) {
        SetUp();
        NavigateToGame();
        Fail(kWebErrorCannotConnect);
        OnRetryTimerElapsed();
        Fail(kWebErrorCannotConnect);
        ASSERT_EQ(gFakeWindow.retryTimerMs, 4000);
        if (byPlayer) {
            HandleWebMessage(LR"("retry")", L"retry");
            EXPECT_EQ(gFakeWindow.retryTimerMs, 0) << "the player's retry replaces the page's own";
            OnRetryTimerElapsed();
            EXPECT_EQ(GameLoads(), 3);
        } else {
            OnRetryTimerElapsed();
            JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is back
            HandleWebMessage(LR"("retry")", L"retry");  // a stray "retry" of the game's own: it reloads
            JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
        }
        Fail(kWebErrorCannotConnect);
        EXPECT_EQ(gFakeWindow.retryTimerMs, kFirstAutoRetryDelayMs) << (byPlayer ? "player" : "game back");
    }
}

TEST_F(AutoRetryTest, AProcessFailureOrTheCloseStopsTheWait) {
    NavigateToGame();
    Fail(kWebErrorCannotConnect);
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0);
    OnRetryTimerElapsed();
    OnNetworkAvailable();
    EXPECT_EQ(GameLoads(), 1);
    EXPECT_EQ(gFakeBrowser.navigations.back(), L"markup:" + BuildErrorPage(kProcessFailedTitle, kProcessFailedText));

    SetUp();
    NavigateToGame();
    Fail(kWebErrorCannotConnect);
    gShellState.closeStage = CloseStage::UnloadingPage;
    OnRetryTimerElapsed();
    EXPECT_EQ(GameLoads(), 1);
    EXPECT_EQ(RetryLines(), 0);
}

// A route that flaps 18 times a second against a server that resets every connection: the server is asked once a
// second at most, and the waits in between go on growing.
TEST_F(AutoRetryTest, ANetworkChangeStormAsksTheServerOnceASecondAtMost) {
    NavigateToGame();
    Fail(kWebErrorConnectionReset);
    const std::int64_t began = gFakeNowMs;
    for (int flap = 0; flap < 540; ++flap) {
        gFakeNowMs += 56;
        OnNetworkAvailable();
        if (gShellState.page == PageState::GameLoading) Fail(kWebErrorConnectionReset);
    }
    EXPECT_EQ(gFakeNowMs - began, 30240);
    EXPECT_EQ(GameLoads(), 1 + 30) << "the first load and one retry a second";
    EXPECT_EQ(gFakeWindow.retryTimerMs, kMaxAutoRetryDelayMs) << "the waits grew to their ceiling meanwhile";
}

TEST_F(AutoRetryTest, AFlappingNetworkFoldsTheRetryLines) {
    NavigateToGame();
    for (int flap = 0; flap < 25; ++flap) {
        Fail(kWebErrorDisconnected);
        gFakeNowMs += kNetworkReportsMergedMs;
        OnNetworkAvailable();
    }
    EXPECT_EQ(GameLoads(), 26);
    // One budget for every line a page can drive: each flap's failed load and its retry share it.
    EXPECT_EQ(RetryLines(), kLogRepeatBurst / 2);
    FlushLogRepeats();
    EXPECT_EQ(LogMessages().back(), Utf8FromWide(RepeatSummary(kAutoRetryLog, 25 - kLogRepeatBurst / 2)));
}

}  // namespace
