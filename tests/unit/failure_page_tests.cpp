#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
#include "platform/timer_calls.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

// A second copy of the page's fixed markup, kept apart from the one under test so that a change to
// either shows up as a difference.
const std::wstring kHead =
    L"<!doctype html><meta charset='utf-8'><style>body{margin:0;background:#111;color:#eee;font-family:Segoe UI;"
    L"display:grid;place-items:center;height:100vh;text-align:center}button{padding:10px 24px;font-size:16px}"
    L"</style><div><h2>";
const std::wstring kTail = L"</p><button onclick=\"chrome.webview.postMessage('retry')\">重试</button></div>";

TEST(BuildErrorPage, HeadTitleMiddleTextTailAndNothingElse) {
    // The lengths guard the test's own copies: an accidental edit to kHead or kTail stops here,
    // before the page is compared with them. Empty title and text must leave just the fixed parts.
    ASSERT_EQ(kHead.size(), 226u);
    ASSERT_EQ(kTail.size(), 75u);
    EXPECT_EQ(BuildErrorPage(kLoadFailedTitle, kLoadFailedText),
              kHead + L"游戏加载失败" + L"</h2><p>" + L"请检查网络连接后重试。" + kTail);
    EXPECT_EQ(BuildErrorPage(L"", L""), kHead + L"</h2><p>" + kTail);
}

// Each test starts with an attached fake browser and a log in its own scratch folder. Tests that
// loop call SetUp themselves to get the same fresh start for each row.
class FailurePage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
    }
    // The fake browser keeps addresses and markup in one list and puts "markup:" before markup, so
    // a shown page can't be mistaken for a loaded address.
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

// The status is logged as a signed decimal number. Zero and a negative value are still failures,
// because the outcome decides and not the number.
TEST_F(FailurePage, UnsuccessfulLoadLogsItsStatusAndShowsTheLoadFailurePage) {
    for (const std::int32_t status : {12, 0, -2147467259}) {
        SetUp();
        JudgeNavigationEnd(NavigationOutcome::Failed, status);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Navigation failed, status=" + std::to_string(status)});
        EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
    }
}

// Unlike a cancellation, a failed load replaces the page even when something is already showing.
TEST_F(FailurePage, RealFailureWhileAPageShowsStillReplacesIt) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    JudgeNavigationEnd(NavigationOutcome::Failed, 13);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)});
}

// A cancelled navigation never took the place of the page on show, so the game stays and no line
// is logged, however often it happens.
TEST_F(FailurePage, CancellationLeavesAShowingPageAlone) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is showing
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);  // a blocked link
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(LogMessages().empty());
}

// With nothing on show yet, a cancellation counts as a failure, since the player would otherwise
// face an empty window. The first one logs status 14 and shows the page; the two after it must add
// neither a page nor a line.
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

// A retry puts the state back to loading, so a cancellation counts as a failure again. The list
// grows to failure page, game, failure page, and the second retry adds the fourth entry. Once that
// load succeeds the game is on show, and the last cancellation leaves the count at 4.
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

// The failure page being on show does not block a later failure. The last page must carry the
// process failure's own title and text, not those of the failed load.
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
            // Cleared for each attempt, so the check below sees only what this start or this retry
            // loaded.
            gFakeBrowser.navigations.clear();
            if (attempt == 0) NavigateToGame(); else RetryGame();
            if (c.loads) {
                EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{c.address}) << Utf8FromWide(c.address);
                EXPECT_EQ(gShellState.page, PageState::GameLoading);
                // An accepted address is now loading, so there is no failure page to retry from.
                break;
            }
            EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{Page(kLoadFailedTitle, kLoadFailedText)})
                << Utf8FromWide(c.address) << ": nothing of the address is loaded";
            gShellState.page = PageState::Showing;  // the failure page has loaded
        }
        // Two refused attempts leave two lines, one for the start and one for the retry; an
        // accepted address leaves none.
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
    // The lambda captures nothing, so the time it returns has to live outside the test, in
    // gLogNow.
    SetLogRepeatClock([] { return gLogNow; });
    NavigateToGame();
    std::vector<int> waits;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Fail(kWebErrorCannotConnect);
        waits.push_back(gFakeWindow.retryTimerMs);
        // The clock moves on before the timer fires, so the retry's log line is written at the
        // time the wait would have ended.
        gLogNow += gFakeWindow.retryTimerMs;
        OnRetryTimerElapsed();
    }
    // The wait doubles from 2000 to 32000; the next would be 64000 and is held at 60000. Eight
    // failures give eight retries, and with the first load that makes nine.
    EXPECT_EQ(waits, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(GameLoads(), 9);
    EXPECT_EQ(RetryLines(), 8);
}

// The first timer already put the game back to loading. A late timer, the network event and the
// player's button must each notice that, so the count stays at the first load plus one retry.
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

// Both ways begin with two failures, so the wait stands at 4000 and a third failure in a row would
// give 8000. Getting the first delay instead shows that the count of waits was reset.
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
            // A timer that fires after the player's retry must not load a fourth time: the three
            // are the start, the automatic retry and the player's.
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

// The process failure's page waits for the player, so it takes over from the network error's page
// and ends its timer. Neither a late timer nor the network event may replace it.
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
    // Once closing has begun, a timer that still fires must neither load the game nor log a retry.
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

namespace {

// The connection checks of the game's server while the failure page waits after a network error, as the fake
// system sees them: each TryServerConnection is recorded, and the test answers it as the server would.
class ServerCheckTest : public AutoRetryTest {
protected:
    static std::size_t Tries() { return gFakeBrowser.connectionTries.size(); }
    // The check's timer is due: its time passes on the clock, and it comes.
    static void CheckTimerComes() {
        ASSERT_GT(gFakeWindow.serverCheckTimerMs, 0) << "a check is due";
        gFakeNowMs += gFakeWindow.serverCheckTimerMs;
        gFakeWindow.serverCheckTimerMs = 0;
        OnTimerElapsed(CoreTimer::ServerCheck);
    }
    // The game fails with a network error twice: the second wait (4 s) is the first with room for a check.
    static void FailTwice() {
        NavigateToGame();
        Fail(kWebErrorCannotConnect);
        OnRetryTimerElapsed();
        Fail(kWebErrorCannotConnect);
        ASSERT_EQ(gFakeWindow.retryTimerMs, 4000);
        ASSERT_EQ(gFakeWindow.serverCheckTimerMs, kServerCheckIntervalMs);
    }
};

// The server stays down (every connection refused): within each wait it is tried every interval while the timed
// retry is further away than that, and the game itself is asked for only when a wait ends.
TEST_F(ServerCheckTest, ARefusingServerIsTriedEveryIntervalWhileTheTimedRetryIsFurtherAway) {
    const struct {
        int waitMs;
        std::size_t tries;
    } cases[] = {{2000, 0}, {4000, 1}, {8000, 3}, {16000, 7}, {32000, 15}, {60000, 29}, {60000, 29}};
    NavigateToGame();
    Fail(kWebErrorCannotConnect);
    for (const auto& c : cases) {
        ASSERT_EQ(gFakeWindow.retryTimerMs, c.waitMs);
        const std::int64_t due = gFakeNowMs + c.waitMs;
        const std::size_t before = Tries();
        for (int checks = 0; gFakeWindow.serverCheckTimerMs > 0; ++checks) {
            ASSERT_LT(checks, 30) << "checks end before the wait does";
            CheckTimerComes();
            ASSERT_EQ(Tries(), before + 1 + (gFakeNowMs - (due - c.waitMs)) / kServerCheckIntervalMs - 1);
            OnServerConnectionTried(ServerConnection::Failed);
        }
        EXPECT_EQ(Tries() - before, c.tries) << "wait " << c.waitMs;
        EXPECT_LT(due - gFakeNowMs, kServerCheckIntervalMs + 1) << "no check within the wait's last interval";
        gFakeNowMs = due;
        OnRetryTimerElapsed();
        Fail(kWebErrorCannotConnect);
    }
    EXPECT_EQ(GameLoads(), 8) << "the first load and one a wait: the checks asked for no game";
    EXPECT_EQ(gFakeBrowser.connectionTries.front(), L"127.0.0.1 8080 " + std::to_wstring(kServerCheckTimeoutMs));
}

// The game address's host and port are what is tried: the scheme's port when none is written.
TEST_F(ServerCheckTest, TheGameAddresssHostAndPortAreTried) {
    const struct {
        const wchar_t* address;
        const wchar_t* tried;
    } cases[] = {
        {L"http://game.example.com/h5/", L"game.example.com 80"},
        {L"https://game.example.com/h5/", L"game.example.com 443"},
        {L"https://game.example.com:8443/h5/?a=1", L"game.example.com 8443"},
        {L"http://Game.Example.com./", L"Game.Example.com. 80"},
        {L"http://10.0.0.7:81/", L"10.0.0.7 81"},
    };
    for (const auto& c : cases) {
        SetUp();
        gAppConfig.gameUrl = c.address;
        FailTwice();
        CheckTimerComes();
        EXPECT_EQ(gFakeBrowser.connectionTries,
                  std::vector<std::wstring>{c.tried + std::wstring(L" ") + std::to_wstring(kServerCheckTimeoutMs)})
            << Utf8FromWide(c.address);
    }
}

// The server takes a connection: the game loads at once, with the same line as the timed retry, and the waits after
// it go on growing as they would.
TEST_F(ServerCheckTest, AConnectionLoadsTheGameAtOnce) {
    FailTwice();
    CheckTimerComes();
    ASSERT_EQ(Tries(), 1u);
    OnServerConnectionTried(ServerConnection::Connected);
    EXPECT_EQ(GameLoads(), 3);
    EXPECT_EQ(RetryLines(), 2);
    EXPECT_EQ(gShellState.page, PageState::GameLoading);
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0) << "the timed retry is no longer needed";
    EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << "no check while the game loads";
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is back
    EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << "no check while the game shows";
    OnTimerElapsed(CoreTimer::ServerCheck);  // a late timer
    OnServerConnectionTried(ServerConnection::Connected);  // a stray answer
    EXPECT_EQ(Tries(), 1u);
    EXPECT_EQ(GameLoads(), 3);
    // The game's next outage starts from the first wait, with its checks.
    JudgeNavigationEnd(NavigationOutcome::Failed, kWebErrorConnectionReset);
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    EXPECT_EQ(gFakeWindow.retryTimerMs, kFirstAutoRetryDelayMs);
    OnRetryTimerElapsed();
    Fail(kWebErrorCannotConnect);
    EXPECT_EQ(gFakeWindow.serverCheckTimerMs, kServerCheckIntervalMs);
}

// The server takes connections but the game still fails: the checks stop for this outage, so the game is asked for
// no more often than the waits say, until the game loads or the player retries.
TEST_F(ServerCheckTest, ALoadThatAConnectionBroughtFailingStopsTheChecksUntilTheGameOrThePlayer) {
    for (const bool byPlayer : {true, false}) {
        SetUp();
        FailTwice();
        CheckTimerComes();
        OnServerConnectionTried(ServerConnection::Connected);
        Fail(kWebErrorConnectionReset);
        EXPECT_EQ(gFakeWindow.retryTimerMs, 8000) << "the waits go on growing";
        EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << "no more checks";
        for (int wait = 0; wait < 3; ++wait) {
            OnRetryTimerElapsed();
            Fail(kWebErrorCannotConnect);
            EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << "still none after the timed retry " << wait;
        }
        EXPECT_EQ(Tries(), 1u);
        if (byPlayer) {
            HandleWebMessage(LR"("retry")", L"retry");
        } else {
            OnRetryTimerElapsed();
            JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the game is back, and goes again
            JudgeNavigationEnd(NavigationOutcome::Failed, kWebErrorConnectionReset);
            JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
            OnRetryTimerElapsed();
        }
        Fail(kWebErrorCannotConnect);
        if (byPlayer) {
            OnRetryTimerElapsed();
            Fail(kWebErrorCannotConnect);
        }
        EXPECT_EQ(gFakeWindow.serverCheckTimerMs, kServerCheckIntervalMs)
            << (byPlayer ? "the player's retry" : "the game's load") << " allows the checks again";
    }
}

// A server that takes every connection and fails every load (a load balancer before a broken game) over five
// minutes: no more loads of the game than the waits alone make, and one.
TEST_F(ServerCheckTest, AServerThatTakesConnectionsButFailsTheGameIsAskedNoMoreOftenThanTheWaitsSay) {
    gLogNow = 0;
    SetLogRepeatClock([] { return gLogNow; });
    NavigateToGame();
    const std::int64_t began = gFakeNowMs;
    std::int64_t retryDue = 0;
    while (gFakeNowMs - began < 300000) {
        if (gShellState.page == PageState::GameLoading) {
            Fail(kWebErrorConnectionReset);
            retryDue = gFakeNowMs + gFakeWindow.retryTimerMs;
        } else if (gFakeWindow.serverCheckTimerMs > 0) {
            CheckTimerComes();
            OnServerConnectionTried(ServerConnection::Connected);
        } else {
            ASSERT_GT(gFakeWindow.retryTimerMs, 0);
            gFakeNowMs = retryDue;
            OnRetryTimerElapsed();
        }
        gLogNow = gFakeNowMs - began;
    }
    // The waits alone: the first load, then 2, 6, 14, 30, 62, 122, 182 and 242 s after the first failure.
    EXPECT_LE(GameLoads(), 9 + 1);
    EXPECT_EQ(Tries(), 1u);
}

// A try still out when its wait ends (the game loaded for another reason, the player retried, the page's process
// went, the close began) is answered into nothing; a page that waits for the player, or for the server's own
// "later", has no checks at all.
TEST_F(ServerCheckTest, AnAnswerAfterItsWaitEndedLoadsNothing) {
    enum class Ending { TimedRetry, NetworkBack, PlayersRetry, ProcessFailed, Closing };
    for (const Ending ending :
         {Ending::TimedRetry, Ending::NetworkBack, Ending::PlayersRetry, Ending::ProcessFailed, Ending::Closing}) {
        SetUp();
        FailTwice();
        if (ending == Ending::Closing) {
            gShellState.closeStage = CloseStage::UnloadingPage;
            CheckTimerComes();
            EXPECT_EQ(Tries(), 0u) << "no try once the close began";
            continue;
        }
        CheckTimerComes();
        ASSERT_EQ(Tries(), 1u);
        switch (ending) {
            case Ending::TimedRetry: OnRetryTimerElapsed(); break;
            case Ending::NetworkBack: OnNetworkAvailable(); break;
            case Ending::PlayersRetry: HandleWebMessage(LR"("retry")", L"retry"); break;
            case Ending::ProcessFailed: OnProcessFailed(BrowserProcessFailure::PageProcessExited); break;
            case Ending::Closing: break;
        }
        const long loads = GameLoads();
        OnServerConnectionTried(ServerConnection::Connected);
        EXPECT_EQ(GameLoads(), loads) << static_cast<int>(ending);
        EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << static_cast<int>(ending);
        if (ending == Ending::ProcessFailed) continue;
        // The load fails again: the new wait has its checks, the old answer having changed nothing.
        Fail(kWebErrorCannotConnect);
        if (gFakeWindow.retryTimerMs > kServerCheckIntervalMs) {
            EXPECT_EQ(gFakeWindow.serverCheckTimerMs, kServerCheckIntervalMs) << static_cast<int>(ending);
        }
    }
    // An answer that comes after the next wait has begun belongs to the old one: dropped, and the new wait's checks
    // follow it.
    SetUp();
    FailTwice();
    CheckTimerComes();
    OnRetryTimerElapsed();
    Fail(kWebErrorCannotConnect);  // the 8 s wait
    EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << "one try out at a time";
    OnServerConnectionTried(ServerConnection::Connected);
    EXPECT_EQ(GameLoads(), 3);
    EXPECT_EQ(gFakeWindow.serverCheckTimerMs, kServerCheckIntervalMs);
    CheckTimerComes();
    EXPECT_EQ(Tries(), 2u);

    for (const auto& [what, status, answer] :
         {std::tuple{"certificate", kWebErrorCertificateExpired, HttpAnswer{}},
          std::tuple{"503", kWebErrorUnknown, HttpAnswer{503, AnswerDocument::Absent}}}) {
        SetUp();
        NavigateToGame();
        for (int attempt = 0; attempt < 3; ++attempt) {
            Fail(status, answer);
            EXPECT_EQ(gFakeWindow.serverCheckTimerMs, 0) << what;
            OnRetryTimerElapsed();
        }
    }
}

}  // namespace
