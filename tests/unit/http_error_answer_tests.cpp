// A game document answered with an HTTP error: whose page the player sees, what the log says, and when the game
// loads again by itself (the server's Retry-After, the failure page's waits, or never).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/http_error_answer.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t kNov6th1994 = 784111777;

TEST(ParseRetryAfter, SecondsOrAnHttpDateWithinTheBounds) {
    const struct {
        const wchar_t* value;
        std::optional<int> ms;
    } cases[] = {
        {L"2", 2000},
        {L"120", 120000},
        {L" 30\t", 30000},  // the header's surrounding blanks are not part of it
        {L"0", kMinRetryAfterMs},
        {L"600", kMaxRetryAfterMs},
        {L"601", kMaxRetryAfterMs},
        {L"99999999999999999999999999", kMaxRetryAfterMs},
        {L"Sun, 06 Nov 1994 08:50:07 GMT", 30000},   // IMF-fixdate
        {L"Sun, 06 Nov 1994 08:49:37 GMT", kMinRetryAfterMs},  // now
        {L"Sat, 05 Nov 1994 08:49:37 GMT", kMinRetryAfterMs},  // gone by
        {L"Mon, 07 Nov 1994 08:49:37 GMT", kMaxRetryAfterMs},  // a day away
        {L"Sunday, 06-Nov-94 08:51:37 GMT", 120000},  // RFC 850
        {L"Sun Nov  6 08:49:47 1994", 10000},          // asctime
        {L"Sun Nov 16 08:49:37 1994", kMaxRetryAfterMs},
        {L"", std::nullopt},
        {L"soon", std::nullopt},
        {L"-1", std::nullopt},
        {L"1.5", std::nullopt},
        {L"2 s", std::nullopt},
        {L"Sun, 06 Nov 1994 08:50:07 UTC", std::nullopt},
        {L"Sun, 06 Nov 1994 25:50:07 GMT", std::nullopt},
        {L"Fun, 06 Nov 1994 08:50:07 GMT", std::nullopt},
        {L"Sun, 06 Foo 1994 08:50:07 GMT", std::nullopt},
        {L"Sun, 6 Nov 1994 08:50:07 GMT", std::nullopt},
        {L"\u0662", std::nullopt},  // an Arabic-Indic two is no digit of HTTP's
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRetryAfter(c.value, kNov6th1994), c.ms) << Utf8FromWide(c.value);
    }
}

// status x document x Retry-After -> what shows, and when the next try is (0: none).
class ErrorAnswerTable : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
    }
    static long GameLoads() {
        return std::count(gFakeBrowser.navigations.begin(), gFakeBrowser.navigations.end(), gAppConfig.gameUrl);
    }
    static std::wstring FailurePageMarkup() { return L"markup:" + BuildErrorPage(kLoadFailedTitle, kLoadFailedText); }
    ScratchFolder folder_;
};

enum class Shows { ServerPage, FailurePage };

TEST_F(ErrorAnswerTable, WhatShowsAndWhenTheGameLoadsAgain) {
    constexpr AnswerDocument kPage = AnswerDocument::Present;
    constexpr AnswerDocument kEmpty = AnswerDocument::Absent;
    const std::optional<std::wstring> kNone;
    const std::wstring kFarAway = L"Fri, 31 Dec 9999 23:59:59 GMT";
    const std::wstring kGoneBy = L"Sun, 06 Nov 1994 08:49:37 GMT";
    const struct {
        std::int32_t status;
        AnswerDocument document;
        std::optional<std::wstring> retryAfter;
        Shows shows;
        int nextTryMs;  // 0: the game waits for the player
    } cases[] = {
        // The server's own page, no retry: the same load would fail the same way.
        {400, kPage, kNone, Shows::ServerPage, 0},
        {403, kPage, kNone, Shows::ServerPage, 0},
        {404, kPage, kNone, Shows::ServerPage, 0},
        {404, kPage, L"5", Shows::ServerPage, 0},
        {500, kPage, kNone, Shows::ServerPage, 0},
        {500, kPage, L"5", Shows::ServerPage, 0},
        {501, kPage, kNone, Shows::ServerPage, 0},
        // "Come back later": the server's page, and the game again at its Retry-After or on the failure page's waits.
        {429, kPage, kNone, Shows::ServerPage, kFirstAutoRetryDelayMs},
        {429, kPage, L"7", Shows::ServerPage, 7000},
        {502, kPage, kNone, Shows::ServerPage, kFirstAutoRetryDelayMs},
        {502, kPage, L"3", Shows::ServerPage, 3000},
        {503, kPage, kNone, Shows::ServerPage, kFirstAutoRetryDelayMs},
        {503, kPage, L"2", Shows::ServerPage, 2000},
        {503, kPage, L"0", Shows::ServerPage, kMinRetryAfterMs},
        {503, kPage, L"86400", Shows::ServerPage, kMaxRetryAfterMs},
        {503, kPage, kFarAway, Shows::ServerPage, kMaxRetryAfterMs},
        {503, kPage, kGoneBy, Shows::ServerPage, kMinRetryAfterMs},
        {503, kPage, L"later", Shows::ServerPage, kFirstAutoRetryDelayMs},  // unreadable: the failure page's waits
        {504, kPage, kNone, Shows::ServerPage, kFirstAutoRetryDelayMs},
        {504, kPage, L"4", Shows::ServerPage, 4000},
        // Nothing to show: the failure page rather than a blank window, with the same retries.
        {404, kEmpty, kNone, Shows::FailurePage, 0},
        {500, kEmpty, L"5", Shows::FailurePage, 0},
        {429, kEmpty, L"7", Shows::FailurePage, 7000},
        {502, kEmpty, kNone, Shows::FailurePage, kFirstAutoRetryDelayMs},
        {502, kEmpty, L"3", Shows::FailurePage, 3000},
        {503, kEmpty, kNone, Shows::FailurePage, kFirstAutoRetryDelayMs},
        {503, kEmpty, L"2", Shows::FailurePage, 2000},
        {503, kEmpty, kFarAway, Shows::FailurePage, kMaxRetryAfterMs},
        {504, kEmpty, kNone, Shows::FailurePage, kFirstAutoRetryDelayMs},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::string what = std::to_string(c.status) + (c.document == kPage ? " page" : " empty") +
                                 " Retry-After " + (c.retryAfter ? Utf8FromWide(*c.retryAfter) : "none");
        NavigateToGame();
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                           HttpAnswer(c.status, c.document, c.retryAfter));
        const std::vector<std::string> logged =
            c.shows == Shows::ServerPage
                ? std::vector<std::string>{"Showing the server's page, http status=" + std::to_string(c.status)}
                : std::vector<std::string>{"Navigation failed, status=0",
                                           "Failed load's http status: " + std::to_string(c.status)};
        EXPECT_EQ(LogMessages(), logged) << what;
        const std::vector<std::wstring> shown =
            c.shows == Shows::ServerPage ? std::vector<std::wstring>{gAppConfig.gameUrl}
                                         : std::vector<std::wstring>{gAppConfig.gameUrl, FailurePageMarkup()};
        EXPECT_EQ(gFakeBrowser.navigations, shown) << what;
        if (c.shows == Shows::FailurePage) JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // it has loaded
        EXPECT_EQ(gFakeWindow.retryTimerMs, c.nextTryMs) << what;
        // The network coming back says nothing of a server's "later"; only the wait's end loads the game.
        OnNetworkAvailable();
        EXPECT_EQ(GameLoads(), 1) << what;
        OnRetryTimerElapsed();
        EXPECT_EQ(GameLoads(), c.nextTryMs ? 2 : 1) << what;
        const auto lines = LogMessages();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), Utf8FromWide(kAutoRetryLog)), c.nextTryMs ? 1 : 0) << what;
    }
}

// The operator's maintenance page turns into the game once maintenance ends, with no press of the player's.
TEST_F(ErrorAnswerTable, AMaintenancePageTurnsIntoTheGameWhenTheServerIsBack) {
    NavigateToGame();
    for (int answer = 0; answer < 3; ++answer) {
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                           HttpAnswer(503, AnswerDocument::Present, L"2"));
        ASSERT_EQ(gFakeWindow.retryTimerMs, 2000) << answer;
        OnRetryTimerElapsed();
    }
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host, HttpAnswer(200));
    EXPECT_EQ(gShellState.page, PageState::Showing);
    OnRetryTimerElapsed();  // a late timer: the game is not loaded again
    EXPECT_EQ(GameLoads(), 4);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>(4, gAppConfig.gameUrl)) << "never a failure page";
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "Showing the server's page, http status=503", "Retrying the game by itself",
                                 "Showing the server's page, http status=503", "Retrying the game by itself",
                                 "Showing the server's page, http status=503", "Retrying the game by itself"}));
}

// Without Retry-After the server's "later" is asked again on the failure page's waits, each twice the one before.
TEST_F(ErrorAnswerTable, WithoutRetryAfterTheWaitsGrowAsTheFailurePagesDo) {
    NavigateToGame();
    std::vector<int> waits;
    for (int answer = 0; answer < 7; ++answer) {
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host, HttpAnswer(502));
        waits.push_back(gFakeWindow.retryTimerMs);
        OnRetryTimerElapsed();
    }
    EXPECT_EQ(waits, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));
}

// A maintenance page that goes on to the game by itself (its own reload) ends the wait: the game must not load again
// under the player. The player's own retry on an empty answer's failure page does the same.
TEST_F(ErrorAnswerTable, TheGameArrivingByOtherMeansEndsTheWait) {
    NavigateToGame();
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                       HttpAnswer(503, AnswerDocument::Present, L"30"));
    ASSERT_EQ(gFakeWindow.retryTimerMs, 30000);
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Page, HttpAnswer(200));
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0);
    OnRetryTimerElapsed();
    EXPECT_EQ(GameLoads(), 1);

    SetUp();
    NavigateToGame();
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                       HttpAnswer(503, AnswerDocument::Absent, L"30"));
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the failure page has loaded
    ASSERT_EQ(gFakeWindow.retryTimerMs, 30000);
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeWindow.retryTimerMs, 0);
    EXPECT_EQ(GameLoads(), 2);
    OnRetryTimerElapsed();
    EXPECT_EQ(GameLoads(), 2);
}

}  // namespace
