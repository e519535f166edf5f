// A page that stops answering keeps the game while it may still come back; once it has not answered for the bound,
// its process is ended and the failure page shows. WebView2 repeats its report while the hang lasts and never says
// when it ends; WebKit says both once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "browser/page_hang.h"
#include "config/app_config.h"
#include "platform/timer_calls.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

std::wstring ProcessPage() { return L"markup:" + BuildErrorPage(kProcessFailedTitle, kProcessFailedText); }

enum class Step {
    Reported,      // WebView2: RenderProcessUnresponsive, once more
    NotAnswering,  // WebKit: is-web-process-responsive went FALSE
    Answering,     // WebKit: it went TRUE again
    PageExited,    // the page's process exited
};

struct Event {
    std::int64_t atMs;
    Step step;
};

class PageHangTest : public ::testing::Test {
protected:
    void SetUp() override { Begin(folder_); }

    // A browser that came up and shows the game, logging into `folder`.
    void Begin(const ScratchFolder& folder) {
        ResetFakes();
        LogInto(folder);
        shownAtMs_.clear();
        StartBrowser();
        CompleteFakeStart();
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
        gFakeBrowser = FakeBrowser{};
        start_ = gFakeNowMs;
    }

    // The fake clock moves on to `atMs` after the start, and the hang's bound comes when it is due on the way.
    void AdvanceTo(std::int64_t atMs) {
        while (TimerIsRunning(CoreTimer::PageHangBound) && gFakeBrowser.pageHangBoundDueMs <= start_ + atMs) {
            gFakeNowMs = gFakeBrowser.pageHangBoundDueMs;
            const std::size_t shown = gFakeBrowser.navigations.size();
            TimerStop(CoreTimer::PageHangBound);  // a timer fires once
            OnTimerElapsed(CoreTimer::PageHangBound);
            if (gFakeBrowser.navigations.size() != shown) shownAtMs_.push_back(gFakeNowMs - start_);
        }
        gFakeNowMs = start_ + atMs;
    }

    void Run(const std::vector<Event>& events, std::int64_t untilMs) {
        for (const Event& event : events) {
            AdvanceTo(event.atMs);
            const std::size_t shown = gFakeBrowser.navigations.size();
            switch (event.step) {
                case Step::Reported:
                    OnProcessFailed(BrowserProcessFailure::PageUnresponsive);
                    break;
                case Step::NotAnswering:
                    OnPageResponsivenessChanged(PageResponsiveness::NotAnswering);
                    break;
                case Step::Answering:
                    OnPageResponsivenessChanged(PageResponsiveness::Answering);
                    break;
                case Step::PageExited:
                    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
                    break;
            }
            if (gFakeBrowser.navigations.size() != shown) shownAtMs_.push_back(event.atMs);
        }
        AdvanceTo(untilMs);
    }

    ScratchFolder folder_;
    std::int64_t start_ = 0;
    std::vector<std::int64_t> shownAtMs_;  // when the failure page showed, after the start
};

const std::vector<std::string> kHangLines = {"WebView2 process failed", "Failed process kind: 2"};

std::vector<std::string> Repeat(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

TEST_F(PageHangTest, TheGameStaysWhileThePageMayComeBackAndGivesWayAfterTheBound) {
    const struct {
        const char* name;
        std::vector<Event> events;
        int hangReports;            // the two lines each report writes
        std::int64_t givenUpAtMs;   // -1: the game stays
        int reportsAfter = 0;       // reports of the old page after it was given up: logged, nothing more
    } cases[] = {
        {"WebView2 reports every 15 s for a minute: given up at the bound",
         {{0, Step::Reported}, {15000, Step::Reported}, {30000, Step::Reported}, {45000, Step::Reported}}, 2, 30000, 2},
        {"WebView2 reports three times within a second, then stops: the page came back",
         {{0, Step::Reported}, {500, Step::Reported}, {1000, Step::Reported}}, 3, -1},
        {"WebView2 reports again after a long silence: a new hang with a bound of its own",
         {{0, Step::Reported}, {25000, Step::Reported}, {40000, Step::Reported}}, 3, 55000},
        {"WebView2 reports once and never again: the page came back",
         {{0, Step::Reported}}, 1, -1},
        {"WebKit: not answering for the whole bound", {{0, Step::NotAnswering}}, 1, 30000},
        {"WebKit: answering again a moment before the bound", {{0, Step::NotAnswering}, {29999, Step::Answering}}, 1, -1},
        {"WebKit: a second hang after an answer starts the bound afresh",
         {{0, Step::NotAnswering}, {20000, Step::Answering}, {25000, Step::NotAnswering}}, 2, 55000},
        {"WebKit: told twice without an answer between, the bound still runs from the first",
         {{0, Step::NotAnswering}, {10000, Step::NotAnswering}}, 2, 30000},
    };
    for (const auto& c : cases) {
        const ScratchFolder caseFolder;
        Begin(caseFolder);
        Run(c.events, 120000);
        std::vector<std::string> lines = Repeat(kHangLines, c.hangReports);
        if (c.givenUpAtMs >= 0) {
            lines.push_back("Page stopped responding; the failure page replaces it");
            for (const std::string& line : Repeat(kHangLines, c.reportsAfter)) lines.push_back(line);
            EXPECT_EQ(shownAtMs_, std::vector<std::int64_t>{c.givenUpAtMs}) << c.name;
            EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()}) << c.name;
            // The hanging process goes first; the failure page comes up in a new one.
            EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"EndPageProcess", L"ShowMarkup"})) << c.name;
        } else {
            EXPECT_TRUE(gFakeBrowser.navigations.empty()) << c.name;
            EXPECT_TRUE(gFakeBrowser.calls.empty()) << c.name;
            EXPECT_EQ(gShellState.page, PageState::Showing) << c.name;
        }
        EXPECT_EQ(LogMessages(), lines) << c.name;
        EXPECT_TRUE(gFakeWindow.errorBoxes.empty()) << c.name;
    }
}

TEST_F(PageHangTest, AfterTheBoundThePlayersRetryLoadsTheGameAndANewHangIsWatchedAgain) {
    Run({{0, Step::NotAnswering}}, 30000);
    ASSERT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
    Run({{40000, Step::Reported}, {50000, Step::Reported}, {65000, Step::Reported}}, 90000);
    EXPECT_EQ(shownAtMs_, (std::vector<std::int64_t>{30000, 70000}));
    EXPECT_EQ(gFakeBrowser.navigations.back(), ProcessPage());
}

TEST_F(PageHangTest, APageWhoseProcessExitsWhileItHangsShowsTheFailurePageOnce) {
    Run({{0, Step::Reported}, {10000, Step::Reported}, {12000, Step::PageExited}, {20000, Step::Reported}}, 120000);
    // The exit replaced the page; the report that came after it is the last of the old page's.
    EXPECT_EQ(shownAtMs_, std::vector<std::int64_t>{12000});
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{ProcessPage()});
}

TEST_F(PageHangTest, WhileTheWindowClosesAHangIsLeftToTheClosesOwnBounds) {
    Run({{0, Step::NotAnswering}}, 10000);
    gShellState.closeStage = CloseStage::UnloadingPage;
    AdvanceTo(60000);
    EXPECT_TRUE(gFakeBrowser.calls.empty());
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_EQ(LogMessages(), kHangLines);
}

}  // namespace
