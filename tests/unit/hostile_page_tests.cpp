// What a page cannot make the client do: grow the log without bound, start loads in a loop, show the failure page
// for a navigation that is not the game's own, or take the screen behind the client's back.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"
#include "window/commands.h"
#include "window/page_fullscreen.h"

namespace {

std::int64_t gNow = 0;

// The log lines are ASCII: widened one character at a time.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::int64_t TestClock() { return gNow; }

const std::string kBlockedNav = "Blocked navigation to non-whitelisted host";
const std::string kBlockedWindow = "Blocked external window request";

class HostilePage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
        gNow = 1000;
        SetLogRepeatClock(&TestClock);
    }
    void TearDown() override { ResetLogRepeats(); }
    static std::vector<std::string> Times(std::size_t count, const std::string& line) {
        return std::vector<std::string>(count, line);
    }
    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static std::wstring FailurePage() { return L"markup:" + BuildErrorPage(kLoadFailedTitle, kLoadFailedText); }
    ScratchFolder folder_;
};

// ---- the log's bound ----

TEST_F(HostilePage, ABurstOfTenIsWrittenAndTheRestIsCountedInOneSummary) {
    const struct {
        int repeats;
        std::vector<std::string> lines;
    } cases[] = {
        {1, Times(1, kBlockedNav)},
        {10, Times(10, kBlockedNav)},
        {11, Times(10, kBlockedNav)},
        {5000, Times(10, kBlockedNav)},
    };
    for (const auto& c : cases) {
        SetUp();
        for (int i = 0; i < c.repeats; ++i) WriteRepeatableLog(Wide(kBlockedNav));
        EXPECT_EQ(LogMessages(), c.lines) << c.repeats;
        FlushLogRepeats();
        const auto withSummary =
            c.repeats > 10 ? Join(c.lines, {kBlockedNav + " (repeated " + std::to_string(c.repeats - 10) + " more times)"})
                           : c.lines;
        EXPECT_EQ(LogMessages(), withSummary) << c.repeats;
        FlushLogRepeats();  // a count is written once
        EXPECT_EQ(LogMessages(), withSummary) << c.repeats;
    }
}

// A backend reports the page messages it dropped as counts; they fold as that many single drops would.
TEST_F(HostilePage, DroppedPageMessagesFoldByTheirCount) {
    const std::string tooLong = "Dropped page message over 65536 characters";
    const std::string overBudget = "Dropped page message over 1048576 characters a second";
    const struct {
        WebMessageDrop reason;
        std::vector<std::int64_t> counts;
        std::vector<std::string> lines;  // after the flush
    } cases[] = {
        {WebMessageDrop::TooLong, {1}, Times(1, tooLong)},
        {WebMessageDrop::TooLong, {0, -5}, {}},
        {WebMessageDrop::TooLong, {3, 7}, Times(10, tooLong)},
        {WebMessageDrop::TooLong, {4, 25}, Join(Times(10, tooLong), {tooLong + " (repeated 19 more times)"})},
        {WebMessageDrop::OverBudget, {2925233}, Join(Times(10, overBudget), {overBudget + " (repeated 2925223 more times)"})},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const std::int64_t count : c.counts) OnWebMessagesDropped(c.reason, count);
        FlushLogRepeats();
        EXPECT_EQ(LogMessages(), c.lines) << c.counts.size();
    }
}

// ---- the page messages' bounds ----

// Posts of `count` messages of `length` characters of JSON text, `atMs` after the first.
struct PagePosts {
    std::int64_t atMs;
    std::size_t length;
    int count;
};

// What the backend may read of each message, by its length alone: the length bound, and the budget of a window
// opened by its first message, each message costing its text and a crossing.
TEST_F(HostilePage, PageMessagesAreAdmittedWithinTheLengthBoundAndTheBudgetOfTheirSecond) {
    const std::string tooLong = "Dropped page message over 65536 characters";
    const std::string overBudget = "Dropped page message over 1048576 characters a second";
    const struct {
        const char* what;
        std::vector<PagePosts> posts;
        int admitted;
        std::vector<std::string> lines;  // after the flush
    } cases[] = {
        {"within the budget", {{0, 60000, 17}}, 17, {}},
        {"up to the budget exactly, then even an empty one is over", {{0, 65520, 16}, {0, 0, 1}}, 16, {overBudget}},
        {"past the budget the rest of the second is dropped, however small",
         {{0, 65536, 16}, {500, 0, 3}, {999, 2, 1}}, 15, Times(5, overBudget)},
        {"the window reopens a second after its first message", {{0, 60000, 18}, {1000, 60000, 17}}, 34,
         {overBudget}},
        {"the window is the first message's, not the spending one's", {{0, 2, 1}, {900, 60000, 18}, {1000, 60000, 1}},
         19, {overBudget}},
        {"the crossing makes empty messages count", {{0, 0, 65537}}, 65536, {overBudget}},
        {"the crossing makes empty strings count", {{0, 2, 60000}}, 58254,
         Join(Times(10, overBudget), {overBudget + " (repeated 1736 more times)"})},
        {"at the length bound, and past it", {{0, 65536, 1}, {0, 65537, 3}, {0, 1u << 24, 1}}, 1, Times(4, tooLong)},
        {"a message past the length bound costs nothing of the budget", {{0, 65537, 100}, {0, 65520, 16}}, 16,
         Join(Times(10, tooLong), {tooLong + " (repeated 90 more times)"})},
        {"the second's drops fold", {{0, 60000, 42}}, 17,
         Join(Times(10, overBudget), {overBudget + " (repeated 15 more times)"})},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::int64_t first = gFakeNowMs;
        int admitted = 0;
        for (const PagePosts& posts : c.posts) {
            gFakeNowMs = first + posts.atMs;
            for (int i = 0; i < posts.count; ++i) admitted += AdmitPageMessage(posts.length) ? 1 : 0;
        }
        EXPECT_EQ(admitted, c.admitted) << c.what;
        FlushLogRepeats();
        EXPECT_EQ(LogMessages(), c.lines) << c.what;
    }
}

// A backend that can refuse earlier than the core is told, with each refusal, for how much longer: the rest of the
// window. A refusal for the length alone tells it nothing.
TEST_F(HostilePage, ABackendIsToldHowLongTheRestOfTheSecondRefusesThePagesMessages) {
    const std::int64_t first = gFakeNowMs;
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(AdmitPageMessage(60000));
    EXPECT_FALSE(AdmitPageMessage(65537));
    EXPECT_TRUE(gFakeBrowser.pageMessageRefusals.empty());
    gFakeNowMs = first + 300;
    EXPECT_FALSE(AdmitPageMessage(60000));
    gFakeNowMs = first + 999;
    EXPECT_FALSE(AdmitPageMessage(0));
    EXPECT_EQ(gFakeBrowser.pageMessageRefusals, (std::vector<int>{700, 1}));
    gFakeNowMs = first + 1000;
    EXPECT_TRUE(AdmitPageMessage(60000));
    EXPECT_EQ(gFakeBrowser.pageMessageRefusals.size(), 2u);
}

// Each document has its budget: a game reloaded by its retry is heard at once, in the second its old document spent.
TEST_F(HostilePage, ANewTopDocumentStartsTheBudgetAfresh) {
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(AdmitPageMessage(60000));
    EXPECT_FALSE(AdmitPageMessage(60000));
    gFakeNowMs += 300;
    OnTopDocumentCommitted();
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(AdmitPageMessage(60000)) << i;
    EXPECT_FALSE(AdmitPageMessage(60000));
    EXPECT_EQ(gFakeBrowser.pageMessageRefusals, (std::vector<int>{1000, 1000}));
}

// ---- the game's own address ----

// The first load and every retry ask the server for the game's document again; nothing else does.
TEST_F(HostilePage, TheGameIsAskedOfTheNetworkAtStartAndOnRetry) {
    NavigateToGame();
    OnNavigationStarting(kNoNavigationId, gAppConfig.gameUrl);
    OnNavigationCompleted(kNoNavigationId, NavigationOutcome::Failed, kWebErrorCannotConnect);
    OnNavigationStarting(kNoNavigationId, L"about:blank");
    OnNavigationCompleted(kNoNavigationId, NavigationOutcome::Succeeded, 0);
    HandleWebMessage(L"\"retry\"", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{gAppConfig.gameUrl, FailurePage(), gAppConfig.gameUrl}));
    EXPECT_EQ(gFakeBrowser.documentSources, (std::vector<DocumentSource>{DocumentSource::Network, DocumentSource::Network}));
}

TEST_F(HostilePage, AfterItsWindowAMessageWritesItsSummaryThenOpensANewWindow) {
    for (int i = 0; i < 15; ++i) WriteRepeatableLog(Wide(kBlockedNav));
    gNow += kLogRepeatWindowMs - 1;
    WriteRepeatableLog(Wide(kBlockedNav));  // still the first window
    gNow += 1;
    WriteRepeatableLog(Wide(kBlockedNav));
    EXPECT_EQ(LogMessages(), Join(Times(10, kBlockedNav),
                                  {kBlockedNav + " (repeated 6 more times)", kBlockedNav}));
    // A window with nothing left out writes no summary.
    gNow += kLogRepeatWindowMs;
    WriteRepeatableLog(Wide(kBlockedNav));
    EXPECT_EQ(LogMessages().size(), 13u);
    EXPECT_EQ(LogMessages().back(), kBlockedNav);
}

// One budget for every message a page can drive; each message's left-out repeats are still summed up apart.
TEST_F(HostilePage, MessagesShareOneBudgetAndAPassedWindowIsSummedUpPerMessageByAnyLaterLine) {
    for (int i = 0; i < 12; ++i) {
        WriteRepeatableLog(Wide(kBlockedNav));
        WriteRepeatableLog(Wide(kBlockedWindow));
    }
    gNow += kLogRepeatWindowMs;
    WriteRepeatableLog(L"Blocked download");
    const auto lines = LogMessages();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kBlockedNav), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kBlockedWindow), 5);
    std::vector<std::string> summaries(lines.end() - 3, lines.end() - 1);
    std::sort(summaries.begin(), summaries.end());
    EXPECT_EQ(summaries, (std::vector<std::string>{kBlockedWindow + " (repeated 7 more times)",
                                                   kBlockedNav + " (repeated 7 more times)"}));
    EXPECT_EQ(lines.back(), "Blocked download");
}

// A page that varies what it does gets no more lines than one that repeats one thing: a minute of a thousand lines
// a second, cycling through every message a page can drive.
TEST_F(HostilePage, AVariedFloodOfAMinuteWritesNoMoreThanOneMessagesFlood) {
    const std::vector<std::wstring> messages = {Wide(kBlockedNav), Wide(kBlockedWindow), L"Blocked download",
                                                L"Blocked history navigation", L"Navigation failed, status=12"};
    for (int ms = 0; ms < 60000; ++ms) {
        gNow = 1000 + ms;
        WriteRepeatableLog(messages[ms % messages.size()]);
    }
    FlushLogRepeats();
    const auto lines = LogMessages();
    // Six windows of ten lines, and at most one summary per message and window.
    EXPECT_EQ(lines.size() - std::count_if(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.find(" (repeated ") != l.npos; }),
              60u);
    EXPECT_LE(lines.size(), 60u + 6u * messages.size());
    EXPECT_LT(ReadBytes(std::filesystem::path(gShellState.logPath)).size(), 8u * 1024u);
}

TEST_F(HostilePage, AFloodOfAMinuteWritesAFewKilobytes) {
    // 1,000 blocks a second, from a page's loop, for a minute.
    for (int ms = 0; ms < 60000; ++ms) {
        gNow = 1000 + ms;
        WriteRepeatableLog(Wide(kBlockedNav));
    }
    FlushLogRepeats();
    const auto bytes = ReadBytes(std::filesystem::path(gShellState.logPath)).size();
    EXPECT_LT(bytes, 6u * 1024u);
    EXPECT_EQ(LogMessages().size(), 66u);  // six windows of ten lines and a summary
}

TEST_F(HostilePage, StartUpAndProcessFailureLinesAreNeverFolded) {
    for (int i = 0; i < 20; ++i) OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected = Join(expected, {"WebView2 process failed", "Failed process kind: 1"});
    EXPECT_EQ(LogMessages(), expected);
}

TEST_F(HostilePage, RepeatedLoadFailuresAreFoldedLikeBlocks) {
    for (int i = 0; i < 30; ++i) {
        NavigateToGame();
        JudgeNavigationEnd(NavigationOutcome::Failed, 12, NavigationSource::Host);
    }
    EXPECT_EQ(LogMessages(), Times(10, "Navigation failed, status=12"));
    EXPECT_EQ(std::count(gFakeBrowser.navigations.begin(), gFakeBrowser.navigations.end(), FailurePage()), 30);
}

// An empty error answer's two lines are one line of the budget: ten failures write both of theirs, the rest only
// count, under the failure's line.
TEST_F(HostilePage, RepeatedEmptyErrorAnswersFoldTheirTwoLinesAsOne) {
    for (int i = 0; i < 30; ++i) {
        NavigateToGame();
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                           HttpAnswer(404, AnswerDocument::Absent));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected = Join(expected, {"Navigation failed, status=0", "Failed load's http status: 404"});
    EXPECT_EQ(LogMessages(), expected);
    FlushLogRepeats();
    EXPECT_EQ(LogMessages().back(), "Navigation failed, status=0 (repeated 20 more times)");
}

TEST_F(HostilePage, DownloadsAreAlwaysCancelledAndLoggedWithoutTheirAddress) {
    EXPECT_TRUE(OnDownloadStarting());
    EXPECT_TRUE(OnDownloadStarting());
    EXPECT_EQ(LogMessages(), Times(2, "Blocked download"));
    EXPECT_TRUE(OnPrintRequested());
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
}

// ---- retries ----

TEST_F(HostilePage, RetriesWhileAGameLoadIsUnderWayAreFoldedIntoIt) {
    JudgeNavigationEnd(NavigationOutcome::Failed, 12, NavigationSource::Host);  // the failure page shows
    gFakeBrowser.navigations.clear();
    for (int i = 0; i < 1000; ++i) HandleWebMessage(L"\"retry\"", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{gAppConfig.gameUrl});
    // A page's own navigation ending changes nothing about the game's load.
    JudgeNavigationEnd(NavigationOutcome::Cancelled, 14, NavigationSource::Page);
    HandleWebMessage(L"\"retry\"", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations.size(), 1u);
    // Once the load has ended, whichever way, the next retry loads again.
    const NavigationOutcome endings[] = {NavigationOutcome::Succeeded, NavigationOutcome::Failed,
                                         NavigationOutcome::Cancelled};
    std::size_t expected = 1;
    for (const NavigationOutcome ending : endings) {
        JudgeNavigationEnd(ending, ending == NavigationOutcome::Succeeded ? 0 : 12, NavigationSource::Host);
        // A failed load, and the game's own load cancelled before anything showed, bring the failure page.
        if (ending != NavigationOutcome::Succeeded) ++expected;
        for (int i = 0; i < 3; ++i) HandleWebMessage(L"\"retry\"", L"retry");
        ++expected;
        EXPECT_EQ(gFakeBrowser.navigations.size(), expected) << static_cast<int>(ending);
        EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);
    }
}

TEST_F(HostilePage, AProcessFailureEndsTheLoadSoTheNextRetryLoads) {
    NavigateToGame();
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
    HandleWebMessage(L"\"retry\"", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);
    EXPECT_EQ(std::count(gFakeBrowser.navigations.begin(), gFakeBrowser.navigations.end(), gAppConfig.gameUrl), 2);
}

// ---- cancellations ----

TEST_F(HostilePage, OnlyTheGamesOwnCancelledLoadShowsTheFailurePage) {
    const struct {
        const char* what;
        NavigationSource source;
        bool showsFailurePage;
    } cases[] = {
        {"a frame or the page's script blocked while the game loads", NavigationSource::Page, false},
        {"the game's own load cancelled before anything loaded", NavigationSource::Host, true},
    };
    for (const auto& c : cases) {
        SetUp();
        NavigateToGame();
        for (int i = 0; i < 5; ++i) JudgeNavigationEnd(NavigationOutcome::Cancelled, 14, c.source);
        const auto pages = std::count(gFakeBrowser.navigations.begin(), gFakeBrowser.navigations.end(), FailurePage());
        EXPECT_EQ(pages, c.showsFailurePage ? 1 : 0) << c.what;
        EXPECT_EQ(LogMessages(), c.showsFailurePage ? Times(1, "Navigation failed, status=14")
                                                    : std::vector<std::string>{})
            << c.what;
        // The game's load then ends as it ends.
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host);
        EXPECT_EQ(gShellState.page, PageState::Showing) << c.what;
    }
}

TEST_F(HostilePage, ATopDocumentThatFailsToLoadShowsTheFailurePageWhoeverStartedIt) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host);
    JudgeNavigationEnd(NavigationOutcome::Failed, 12, NavigationSource::Page);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{FailurePage()});
}

// ---- page full screen ----

TEST_F(HostilePage, PageFullScreenGoesThroughTheClientsFullScreen) {
    const Rect before = gFakeWindow.outer;
    OnPageFullscreenChanged(PageFullscreen::Entered);
    EXPECT_TRUE(IsFullscreen());
    EXPECT_EQ(gFakeWindow.outer, gFakeWindow.monitor);
    OnPageFullscreenChanged(PageFullscreen::Left);
    EXPECT_FALSE(IsFullscreen());
    EXPECT_EQ(gFakeWindow.outer, before);
    // F11 still does what it says, at once.
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    EXPECT_TRUE(IsFullscreen());
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    EXPECT_EQ(gFakeWindow.outer, before);
}

TEST_F(HostilePage, LeavingTheClientsFullScreenTakesThePageOutOfItsOwn) {
    for (const Key key : {Key::F11, Key::Escape}) {
        SetUp();
        const Rect before = gFakeWindow.outer;
        OnPageFullscreenChanged(PageFullscreen::Entered);
        EXPECT_TRUE(HandleAcceleratorKey(key, KeyTransition::Down));
        EXPECT_FALSE(IsFullscreen());
        EXPECT_EQ(gFakeWindow.outer, before);
        EXPECT_EQ(std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), L"LeavePageFullscreen"), 1);
        // The page's report that it left comes afterwards and changes nothing more.
        OnPageFullscreenChanged(PageFullscreen::Left);
        EXPECT_FALSE(IsFullscreen());
        EXPECT_EQ(gFakeWindow.outer, before);
        EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
        EXPECT_TRUE(IsFullscreen());
    }
}

TEST_F(HostilePage, APageLeavingItsFullScreenKeepsThePlayersOwn) {
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    const auto enters = gFakeWindow.calls.size();
    OnPageFullscreenChanged(PageFullscreen::Entered);
    EXPECT_EQ(gFakeWindow.calls.size(), enters);  // already covering the monitor
    OnPageFullscreenChanged(PageFullscreen::Left);
    EXPECT_TRUE(IsFullscreen());
    EXPECT_EQ(gFakeWindow.outer, gFakeWindow.monitor);
}

}  // namespace
