// Which navigation is whose, as the engines report them: WebView2 numbers every navigation, WebKit none (its events
// come in order, under kNoNavigationId). Each case is the order of events an engine gives for one thing the player
// meets, and what the player then sees: the failure page or not, the log, the close going on once the page has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/close_sequence.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/navigation_tracker.h"
#include "config/app_config.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

constexpr wchar_t kGame[] = L"http://127.0.0.1:8080/h5/site/";
constexpr wchar_t kGamePage[] = L"http://127.0.0.1:8080/h5/site/level2.html";
constexpr wchar_t kRefused[] = L"https://elsewhere.example/";
constexpr wchar_t kFailurePageDocument[] = L"about:blank";

struct Event {
    enum Kind {
        Start,       // the engine's navigation-starting event
        Commit,      // the top document's response is in
        Complete,    // the engine's navigation-completed event
        IgnoredEnd,  // the engine's silence after a cancelled navigation, reported by the backend
        PageLost,    // the page's process exited
        Retry,       // the failure page's button
        Close,       // the window manager asks the window to close
        Arrived,     // more of the top document arrived
        Body,        // the backend tells whether the body of an answer of unsaid length held anything
        AllIn,       // the whole top document is in
        Elapsed,     // the load watch's bound passes (only while one runs, as a real timer's)
    };
    Kind kind;
    NavigationId id = kNoNavigationId;
    std::wstring uri;
    NavigationOutcome outcome = NavigationOutcome::Succeeded;
    std::int32_t status = 0;  // web error status; for Commit the HTTP status
    NavigationKind navigationKind = NavigationKind::New;
    AnswerDocument document = AnswerDocument::Present;  // for Commit: whether the answer brought a document
};

Event Start(NavigationId id, const std::wstring& uri, NavigationKind kind = NavigationKind::New) {
    return {Event::Start, id, uri, NavigationOutcome::Succeeded, 0, kind};
}
Event Commit(NavigationId id, std::int32_t http, AnswerDocument document = AnswerDocument::Present) {
    return {Event::Commit, id, L"", NavigationOutcome::Succeeded, http, NavigationKind::New, document};
}
Event Done(NavigationId id) { return {Event::Complete, id, L"", NavigationOutcome::Succeeded, 0}; }
Event Failed(NavigationId id, std::int32_t status) { return {Event::Complete, id, L"", NavigationOutcome::Failed, status}; }
Event Cancelled(NavigationId id) {
    return {Event::Complete, id, L"", NavigationOutcome::Cancelled, kWebErrorOperationCanceled};
}
Event Only(Event::Kind kind) { return {kind, kNoNavigationId, L"", NavigationOutcome::Succeeded, 0}; }
const Event kIgnoredEnd = Only(Event::IgnoredEnd);
const Event kPageLost = Only(Event::PageLost);
const Event kRetry = Only(Event::Retry);
const Event kClose = Only(Event::Close);
const Event kElapsed = Only(Event::Elapsed);
Event Body(NavigationId id, AnswerDocument document) {
    return {Event::Body, id, L"", NavigationOutcome::Succeeded, 0, NavigationKind::New, document};
}
Event Arrived(NavigationId id) { return {Event::Arrived, id, L"", NavigationOutcome::Succeeded, 0}; }
Event AllIn(NavigationId id) { return {Event::AllIn, id, L"", NavigationOutcome::Succeeded, 0}; }

struct Seen {
    std::vector<std::wstring> loads;  // what the host asked the control to show: URLs, "failure page", "process page"
    std::vector<std::string> log;
    bool pageGone = false;  // the close has gone on to the engine's shutdown
    std::vector<bool> cancelled;  // the answer to each Start, in order
};

class NavigationTracker : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
        gAppConfig.gameUrl = kGame;
        StartBrowser();
        CompleteFakeStart();  // the host asks for the game
    }

    Seen Run(const std::vector<Event>& events) {
        Seen seen;
        for (const Event& e : events) {
            switch (e.kind) {
                case Event::Start:
                    seen.cancelled.push_back(OnNavigationStarting(e.id, e.uri, e.navigationKind));
                    break;
                case Event::Commit:
                    OnNavigationCommitted(e.id, HttpAnswer(e.status, e.document));
                    break;
                case Event::Complete:
                    OnNavigationCompleted(e.id, e.outcome, e.status);
                    break;
                case Event::IgnoredEnd:
                    OnIgnoredNavigationEnded();
                    break;
                case Event::PageLost:
                    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
                    break;
                case Event::Retry:
                    HandleWebMessage(LR"("retry")", L"retry");
                    break;
                case Event::Close:
                    OnCloseRequested();
                    break;
                case Event::Arrived:
                    OnLoadProgress(e.id, LoadProgress::Received);
                    break;
                case Event::Body:
                    OnNavigationAnswerBody(e.id, e.document);
                    break;
                case Event::AllIn:
                    OnLoadProgress(e.id, LoadProgress::DocumentReceived);
                    break;
                case Event::Elapsed:
                    if (gFakeBrowser.loadWatchMs > 0) {
                        gFakeBrowser.loadWatchMs = 0;
                        OnLoadWatchElapsed();
                    }
                    break;
            }
        }
        const std::wstring loadFailed = L"markup:" + BuildErrorPage(kLoadFailedTitle, kLoadFailedText);
        const std::wstring processFailed = L"markup:" + BuildErrorPage(kProcessFailedTitle, kProcessFailedText);
        for (const std::wstring& load : gFakeBrowser.navigations) {
            seen.loads.push_back(load == loadFailed ? L"failure page" : load == processFailed ? L"process page" : load);
        }
        seen.log = LogMessages();
        seen.pageGone = std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), L"ShutDown") > 0;
        return seen;
    }

    ScratchFolder folder_;
};

using Loads = std::vector<std::wstring>;
using Log = std::vector<std::string>;

TEST_F(NavigationTracker, EventOrdersOfBothEngines) {
    const struct {
        const char* name;
        std::vector<Event> events;
        Loads loads;
        Log log;
        bool pageGone;
        PageState page;
    } cases[] = {
        // WebView2: every navigation has its number.
        {"numbered: the game loads", {Start(1, kGame), Done(1)}, {kGame}, {}, false, PageState::Showing},
        {"numbered: the game's server cannot be reached",
         {Start(1, kGame), Failed(1, kWebErrorCannotConnect), Start(2, kFailurePageDocument), Done(2)},
         {kGame, L"failure page"}, {"Navigation failed, status=12"}, false, PageState::Showing},
        {"numbered: a page's own link that fails replaces the page too",
         {Start(1, kGame), Done(1), Start(2, kGamePage), Failed(2, kWebErrorCannotConnect)},
         {kGame, L"failure page"}, {"Navigation failed, status=12"}, false, PageState::FailurePagePending},
        {"numbered: a blocked link while the game loads leaves the game's load alone",
         {Start(1, kGame), Start(2, kRefused), Cancelled(2), Done(1)},
         {kGame}, {"Blocked navigation to non-whitelisted host"}, false, PageState::Showing},
        {"numbered: the game redirected to a refused place fails once",
         {Start(1, kGame), Start(1, kRefused), Failed(1, kWebErrorOperationCanceled)},
         {kGame, L"failure page"}, {"Blocked navigation to non-whitelisted host", "Navigation failed, status=14"},
         false, PageState::FailurePagePending},
        {"numbered: a failure page replacing a load chains nothing",
         {Start(1, kGame), kPageLost, Start(2, kFailurePageDocument), Cancelled(1), Done(2)},
         {kGame, L"process page"}, {"WebView2 process failed", "Failed process kind: 1"}, false, PageState::Showing},
        {"numbered: a step back to the failure page is refused and the game stays",
         {Start(1, kGame), Failed(1, kWebErrorCannotConnect), Start(2, kFailurePageDocument), Done(2), kRetry,
          Start(3, kGame), Done(3), Start(4, L"data:text/html,failure", NavigationKind::BackOrForward), Cancelled(4)},
         {kGame, L"failure page", kGame}, {"Navigation failed, status=12", "Blocked history navigation"}, false,
         PageState::Showing},
        {"numbered: a late navigation during the close is refused; the blank page's end closes",
         {Start(1, kGame), Done(1), kClose, Start(2, kGamePage), Start(3, kBlankPageUrl), Start(4, kBlankPageUrl),
          Cancelled(2), Done(3)},
         {kGame}, {}, true, PageState::Showing},
        {"numbered: the close waits for the blank page, not for what it replaced",
         {Start(1, kGame), kClose, Start(2, kBlankPageUrl), Cancelled(1)}, {kGame}, {}, false,
         PageState::GameLoading},
        // WebKit: no numbers; one top-level load at a time, frames' decisions among them.
        {"id-less: the game loads", {Start(0, kGame), Commit(0, 200), Done(0)}, {kGame}, {}, false,
         PageState::Showing},
        {"id-less: the game's server cannot be reached",
         {Start(0, kGame), Failed(0, kWebErrorCannotConnect), Start(0, kFailurePageDocument), Done(0)},
         {kGame, L"failure page"}, {"Navigation failed, status=12"}, false, PageState::Showing},
        {"id-less: a frame blocked while the game loads, then the game loads",
         {Start(0, kGame), Start(0, kRefused), kIgnoredEnd, Done(0)},
         {kGame}, {"Blocked navigation to non-whitelisted host"}, false, PageState::Showing},
        {"id-less: the game redirected to a refused place fails once",
         {Start(0, kGame), Start(0, kRefused), Cancelled(0), kIgnoredEnd},
         {kGame, L"failure page"}, {"Blocked navigation to non-whitelisted host", "Navigation failed, status=14"},
         false, PageState::FailurePagePending},
        {"id-less: a blocked link on the showing game leaves it alone",
         {Start(0, kGame), Done(0), Start(0, kRefused), kIgnoredEnd}, {kGame},
         {"Blocked navigation to non-whitelisted host"}, false, PageState::Showing},
        {"id-less: an empty error answer fails the load as soon as it is in, and its end says nothing more",
         {Start(0, kGame), Commit(0, 404, AnswerDocument::Absent), Done(0), Start(0, kFailurePageDocument),
          Commit(0, 0), Done(0)},
         {kGame, L"failure page"}, {"Navigation failed, status=0", "Failed load's http status: 404"}, false, PageState::Showing},
        {"id-less: an error answer with the server's page keeps that page, and its end says nothing more",
         {Start(0, kGame), Commit(0, 404), Done(0)}, {kGame}, {"Showing the server's page, http status=404"}, false,
         PageState::Showing},
        {"id-less: an empty error answer of unsaid length fails once its body is in, before or after its end",
         {Start(0, kGame), Commit(0, 502, AnswerDocument::Unknown), Done(0), Body(0, AnswerDocument::Absent)},
         {kGame, L"failure page"}, {"Navigation failed, status=0", "Failed load's http status: 502"}, false,
         PageState::FailurePagePending},
        {"id-less: the same, its body in before its end",
         {Start(0, kGame), Commit(0, 502, AnswerDocument::Unknown), Body(0, AnswerDocument::Absent), Done(0)},
         {kGame, L"failure page"}, {"Navigation failed, status=0", "Failed load's http status: 502"}, false,
         PageState::FailurePagePending},
        {"id-less: an error answer of unsaid length with the server's page keeps that page",
         {Start(0, kGame), Commit(0, 404, AnswerDocument::Unknown), Done(0), Body(0, AnswerDocument::Present)},
         {kGame}, {"Showing the server's page, http status=404"}, false, PageState::Showing},
        {"id-less: nothing is judged of an answer of unsaid length until its body is in",
         {Start(0, kGame), Commit(0, 404, AnswerDocument::Unknown), Done(0)}, {kGame}, {}, false,
         PageState::GameLoading},
        {"id-less: a body told after the next document committed says nothing",
         {Start(0, kGame), Commit(0, 404, AnswerDocument::Unknown), Done(0), Start(0, kGamePage), Commit(0, 200),
          Done(0), Body(0, AnswerDocument::Absent)},
         {kGame}, {}, false, PageState::Showing},
        {"numbered: a body told for another navigation says nothing",
         {Start(1, kGame), Commit(1, 503, AnswerDocument::Unknown), Body(2, AnswerDocument::Absent), Done(1)},
         {kGame}, {}, false, PageState::GameLoading},
        {"id-less: a failure page replacing a load chains nothing",
         {Start(0, kGame), kPageLost, Start(0, kFailurePageDocument), Cancelled(0), Done(0)},
         {kGame, L"process page"}, {"WebView2 process failed", "Failed process kind: 1"}, false, PageState::Showing},
        {"id-less: a step back to a blank document is refused",
         {Start(0, kGame), Done(0), Start(0, L"about:blank", NavigationKind::BackOrForward), kIgnoredEnd},
         {kGame}, {"Blocked history navigation"}, false, PageState::Showing},
        {"id-less: the load the blank page replaces ends first and does not close the window",
         {Start(0, kGame), kClose, Start(0, kGamePage), Start(0, kBlankPageUrl), Cancelled(0), kIgnoredEnd, Done(0)},
         {kGame}, {}, true, PageState::GameLoading},
        {"id-less: without the blank page's end the window waits for the bound",
         {Start(0, kGame), Done(0), kClose, Start(0, kBlankPageUrl), Failed(0, kWebErrorCannotConnect)}, {kGame}, {},
         false, PageState::Showing},
    };
    for (const auto& c : cases) {
        SetUp();
        const Seen seen = Run(c.events);
        EXPECT_EQ(seen.loads, c.loads) << c.name;
        EXPECT_EQ(seen.log, c.log) << c.name;
        EXPECT_EQ(seen.pageGone, c.pageGone) << c.name;
        EXPECT_EQ(gShellState.page, c.page) << c.name;
    }
}

// A load of the host's that shows no sign of life within its bound is stopped and fails as a timeout; one that
// keeps arriving, and every load that is not the host's, is never cut.
TEST_F(NavigationTracker, TheHostsLoadWithoutSignsOfLifeFailsAsATimeout) {
    const std::string timedOut = "Navigation failed, status=7";
    const struct {
        const char* name;
        std::vector<Event> events;
        Loads loads;
        Log log;
        PageState page;
        int stops;        // BrowserStopLoading calls
        int watchLeftMs;  // the watch still running at the end; 0 for none
    } cases[] = {
        {"a server that never answers", {Start(1, kGame), kElapsed}, {kGame, L"failure page"}, {timedOut},
         PageState::FailurePagePending, 1, 0},
        {"headers that never end", {Start(0, kGame), kElapsed, Cancelled(0), Start(0, kFailurePageDocument), Done(0)},
         {kGame, L"failure page"}, {timedOut}, PageState::Showing, 1, 0},
        {"a body that stops arriving", {Start(1, kGame), Commit(1, 200), Arrived(1), Arrived(1), kElapsed},
         {kGame, L"failure page"}, {timedOut}, PageState::FailurePagePending, 1, 0},
        {"a slow body that keeps arriving", {Start(1, kGame), Commit(1, 200), Arrived(1), Arrived(1)}, {kGame}, {},
         PageState::GameLoading, 0, kLoadProgressBoundMs},
        {"a document all in, its parts still loading", {Start(0, kGame), Commit(0, 200), AllIn(0), kElapsed},
         {kGame}, {}, PageState::GameLoading, 0, 0},
        {"the game loaded", {Start(1, kGame), Commit(1, 200), Done(1), kElapsed}, {kGame}, {}, PageState::Showing, 0,
         0},
        {"a retry that never answers either",
         {Start(1, kGame), kElapsed, Cancelled(1), Start(2, kFailurePageDocument), Done(2), kRetry, Start(3, kGame),
          kElapsed},
         {kGame, L"failure page", kGame, L"failure page"}, {timedOut, timedOut}, PageState::FailurePagePending, 2, 0},
        {"the page's own navigation is not the host's",
         {Start(1, kGame), Done(1), Start(2, kGamePage), kElapsed}, {kGame}, {}, PageState::Showing, 0, 0},
        {"progress of another navigation is no sign of life",
         {Start(1, kGame), Done(1), kRetry, Start(2, kGame), Arrived(1), kElapsed}, {kGame, kGame, L"failure page"},
         {timedOut}, PageState::FailurePagePending, 1, 0},
        {"a close stops nothing", {Start(1, kGame), kClose, kElapsed}, {kGame}, {}, PageState::GameLoading, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        const Seen seen = Run(c.events);
        EXPECT_EQ(seen.loads, c.loads) << c.name;
        EXPECT_EQ(seen.log, c.log) << c.name;
        EXPECT_EQ(gShellState.page, c.page) << c.name;
        EXPECT_EQ(std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), L"StopLoading"), c.stops) << c.name;
        EXPECT_EQ(gFakeBrowser.loadWatchMs, c.watchLeftMs) << c.name;
    }
}

// The first bound runs from the start, the second from each sign of life: both are the core's.
TEST_F(NavigationTracker, TheLoadWatchRunsFromTheStartAndFromEachSignOfLife) {
    Run({Start(1, kGame)});
    EXPECT_EQ(gFakeBrowser.calls.back(), L"StartLoadWatch " + std::to_wstring(kLoadFirstResponseBoundMs));
    Run({Commit(1, 200), Arrived(1)});
    EXPECT_EQ(gFakeBrowser.calls.back(), L"StartLoadWatch " + std::to_wstring(kLoadProgressBoundMs));
    Run({Done(1)});
    EXPECT_EQ(gFakeBrowser.calls.back(), L"StopLoadWatch");
    EXPECT_EQ(kLoadFirstResponseBoundMs, 30000);
    EXPECT_EQ(kLoadProgressBoundMs, 30000);
}

// The answers to each navigation-starting event, for the cases where they are the point.
TEST_F(NavigationTracker, WhileTheWindowClosesOnlyTheFirstBlankPageMayStart) {
    const Seen seen = Run({Start(1, kGame), Done(1), kClose, Start(2, kGame), Start(3, kBlankPageUrl),
                           Start(4, kBlankPageUrl), Start(5, L"data:text/html,x")});
    EXPECT_EQ(seen.cancelled, (std::vector<bool>{false, true, false, true, true}));
}

TEST_F(NavigationTracker, AnEmptyErrorAnswerOnAnEngineThatReportsItAtTheEndFailsTheLoad) {
    Run({Start(7, kGame)});
    OnNavigationCompleted(7, NavigationOutcome::Succeeded, 0, HttpAnswer(503, AnswerDocument::Absent));
    EXPECT_EQ(LogMessages(), (Log{"Navigation failed, status=0", "Failed load's http status: 503"}));
    EXPECT_EQ(gShellState.page, PageState::FailurePagePending);
}

TEST_F(NavigationTracker, AnErrorAnswerWithAPageOnAnEngineThatReportsItAtTheEndKeepsThatPage) {
    Run({Start(7, kGame)});
    // WebView2 calls a 4xx unsuccessful whatever its body; the page it shows is the server's.
    OnNavigationCompleted(7, NavigationOutcome::Failed, 0, HttpAnswer(404, AnswerDocument::Present));
    EXPECT_EQ(LogMessages(), Log{"Showing the server's page, http status=404"});
    EXPECT_EQ(gShellState.page, PageState::Showing);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{kGame});
}

// The engine's silence after each cancelled navigation is reported in order: a page's cancellation queued before the
// host's is never taken for it, and the host's own comes out as its load failing.
TEST_F(NavigationTracker, SilentCancellationsArePairedInOrder) {
    Run({Start(0, kGame), Done(0), Start(0, kRefused)});  // a blocked link, its silence not yet reported
    // The retry's load starts at a place the policy refuses (the engine reports it where a redirect took it).
    Run({kRetry, Start(0, kRefused), kIgnoredEnd});
    EXPECT_EQ(gFakeBrowser.navigations, (Loads{kGame, kGame})) << "the host's silence is still to come";
    Run({kIgnoredEnd});
    EXPECT_EQ(gFakeBrowser.navigations.back(), L"markup:" + BuildErrorPage(kLoadFailedTitle, kLoadFailedText));
    EXPECT_EQ(LogMessages(), (Log{"Blocked navigation to non-whitelisted host", "Blocked navigation to non-whitelisted host",
                                  "Navigation failed, status=14"}));
    Run({kIgnoredEnd});  // one too many changes nothing
    EXPECT_EQ(LogMessages().size(), 3u);
}

}  // namespace
