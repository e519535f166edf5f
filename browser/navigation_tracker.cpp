#include "browser/navigation_tracker.h"

#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "base/shell_state.h"
#include "base/test_bounds.h"
#include "browser/failure_page.h"
#include "browser/navigation_policy.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "platform/timer_calls.h"

namespace {

// The watch over one load of the host's: what it waits for next.
enum class LoadWatch {
    Idle,              // no load of the host's is watched
    AwaitingResponse,  // started; no response yet
    AwaitingProgress,  // the response is in; the document is still arriving
};

// How far the close has let the page go.
enum class PageRelease {
    Kept,           // the page stays (the window is open, or the close has not reached it)
    AwaitingSaves,  // hidden; its saves begun meanwhile are being waited for
    Unloading,      // the blank page is on its way
};

struct NavigationTracker {
    // The host asked for a load; the next navigation to start is that load. An engine numbers a navigation only
    // once it starts.
    bool isHostRequestPending = false;
    // Navigations of the host's, from their start to their end. An engine without numbers has one top-level load
    // at a time, under id 0.
    std::set<NavigationId> hostNavigations;
    // Navigations the policy cancelled, until their end arrives (the engine may report them as failed).
    std::set<NavigationId> cancelledNavigations;
    // Navigations judged when their response came in (an HTTP error answer): their end says nothing more.
    std::set<NavigationId> judgedNavigations;
    // An HTTP error answer whose body's length was not given: judged once the backend tells whether it held anything.
    struct AwaitedBody {
        NavigationId id;
        HttpAnswer answer;
        NavigationSource source;
    };
    std::optional<AwaitedBody> awaitedBody;
    // For an engine without numbers that reports nothing of a cancelled navigation: whose each one was, in order.
    std::deque<bool> silentCancellations;
    // While the window closes: the blank page's navigation once it has started.
    std::optional<NavigationId> blankNavigation;
    PageRelease pageRelease = PageRelease::Kept;
    PageUnloadedHook onPageUnloaded = nullptr;
    LoadWatch loadWatch = LoadWatch::Idle;
    NavigationId watchedNavigation = kNoNavigationId;
};

NavigationTracker gTracker;

bool IsClosing() { return gShellState.closeStage != CloseStage::Open; }

// While the page unloads, the blank page that replaces it is the only navigation that may go ahead.
bool CancelWhileUnloading(NavigationId id, const std::optional<std::wstring>& uri) {
    if (uri && *uri == kBlankPageUrl && !gTracker.blankNavigation) {
        gTracker.blankNavigation = id;
        return false;
    }
    return true;
}

// The blank page has gone (an engine without numbers: it has loaded), so the old page has run its unload.
// Navigations it replaced end first and say nothing about the page.
void EndWhileUnloading(NavigationId id, NavigationOutcome outcome) {
    if (!gTracker.blankNavigation || *gTracker.blankNavigation != id) return;
    if (id == kNoNavigationId && outcome != NavigationOutcome::Succeeded) return;
    gTracker.blankNavigation.reset();
    OnReleasedPageGone();
}

NavigationSource SourceOf(NavigationId id) {
    return gTracker.hostNavigations.count(id) > 0 ? NavigationSource::Host : NavigationSource::Page;
}

void WatchLoad(LoadWatch state, NavigationId id, int bound) {
    gTracker.loadWatch = state;
    gTracker.watchedNavigation = id;
    TimerStart(CoreTimer::LoadWatch, BoundShortenedByTests(bound, kLoadBoundTestVariable));
}

void EndLoadWatch(NavigationId id) {
    if (gTracker.watchedNavigation == id) StopWatchingLoads();
}

}  // namespace

void NavigateHostTo(const std::wstring& url, DocumentSource source) {
    gTracker.isHostRequestPending = true;
    BrowserNavigate(url, source);
}

void ShowHostMarkup(const std::wstring& markup) {
    gTracker.isHostRequestPending = true;
    BrowserShowMarkup(markup);
}

bool UnloadPageForClose(PageUnloadedHook onUnloaded) {
    gTracker.blankNavigation.reset();
    gTracker.onPageUnloaded = onUnloaded;
    // Hidden first: the page's visibilitychange handlers run, and a game saves there.
    BrowserSetVisible(BrowserVisibility::Hidden);
    if (BrowserAwaitPageStorage()) {
        gTracker.pageRelease = PageRelease::AwaitingSaves;
        return true;
    }
    gTracker.pageRelease = PageRelease::Unloading;
    return BrowserUnloadPage();
}

void OnPageStorageSettled() {
    // Past the close's bound the engine is already on its way out: the page is not asked anything more.
    if (gTracker.pageRelease != PageRelease::AwaitingSaves || gShellState.closeStage != CloseStage::UnloadingPage) {
        return;
    }
    gTracker.pageRelease = PageRelease::Unloading;
    // A control that cannot let the page go now has nothing more to wait for.
    if (!BrowserUnloadPage()) OnReleasedPageGone();
}

void OnReleasedPageGone() {
    if (gTracker.pageRelease == PageRelease::Kept || !gTracker.onPageUnloaded) return;
    gTracker.onPageUnloaded();
}

void ForgetNavigations() { gTracker = NavigationTracker{}; }

bool OnNavigationStarting(NavigationId id, const std::optional<std::wstring>& uri, NavigationKind kind,
                          NavigationGesture gesture) {
    if (IsClosing()) return CancelWhileUnloading(id, uri);
    const bool isHosts = std::exchange(gTracker.isHostRequestPending, false);
    const NavigationDecision decision = DecideNavigation(uri, kind, gesture);
    if (decision.verdict == NavigationVerdict::ToPlayersBrowser) LaunchPlayersBrowser(decision.playersBrowserUrl);
    const bool cancel = decision.verdict != NavigationVerdict::Go;
    if (cancel && id == kNoNavigationId) {
        gTracker.silentCancellations.push_back(isHosts);
        return true;
    }
    if (isHosts) gTracker.hostNavigations.insert(id);
    if (cancel) gTracker.cancelledNavigations.insert(id);
    // Our own load (a retry, the failure page) takes the place of a document whose body was still awaited.
    if (isHosts) gTracker.awaitedBody.reset();
    // A server that accepts and never answers must not leave the player in front of a black window.
    if (isHosts && !cancel) WatchLoad(LoadWatch::AwaitingResponse, id, kLoadFirstResponseBoundMs);
    return cancel;
}

bool OnNavigationCommitted(NavigationId id, const HttpAnswer& answer) {
    // A newer document has replaced the one whose body was awaited.
    gTracker.awaitedBody.reset();
    OnLoadProgress(id, LoadProgress::Responded);
    if (IsClosing() || !IsHttpError(answer.status)) return false;
    // An error answer is judged as soon as it is in (an empty one is replaced before the player sees a blank window),
    // or as soon as its body is, where the server did not say how long it would be.
    gTracker.judgedNavigations.insert(id);
    if (answer.document == AnswerDocument::Unknown) {
        gTracker.awaitedBody = NavigationTracker::AwaitedBody{id, answer, SourceOf(id)};
        return true;
    }
    JudgeNavigationEnd(NavigationOutcome::Succeeded, kWebErrorUnknown, SourceOf(id), answer);
    return false;
}

void OnNavigationAnswerBody(NavigationId id, AnswerDocument document) {
    if (!gTracker.awaitedBody || gTracker.awaitedBody->id != id || document == AnswerDocument::Unknown) return;
    NavigationTracker::AwaitedBody awaited = std::move(*gTracker.awaitedBody);
    gTracker.awaitedBody.reset();
    if (IsClosing()) return;
    awaited.answer.document = document;
    JudgeNavigationEnd(NavigationOutcome::Succeeded, kWebErrorUnknown, awaited.source, awaited.answer);
}

void OnNavigationCompleted(NavigationId id, NavigationOutcome outcome, std::int32_t webErrorStatus,
                           const HttpAnswer& answer) {
    EndLoadWatch(id);
    if (IsClosing()) {
        EndWhileUnloading(id, outcome);
        return;
    }
    const NavigationSource source = SourceOf(id);
    gTracker.hostNavigations.erase(id);
    const bool wasCancelled = gTracker.cancelledNavigations.erase(id) > 0;
    if (gTracker.judgedNavigations.erase(id) > 0) return;
    JudgeNavigationEnd(wasCancelled ? NavigationOutcome::Cancelled : outcome, webErrorStatus, source, answer);
}

void OnIgnoredNavigationEnded() {
    if (gTracker.silentCancellations.empty()) return;
    const bool wasHosts = gTracker.silentCancellations.front();
    gTracker.silentCancellations.pop_front();
    if (IsClosing() || !wasHosts) return;
    JudgeNavigationEnd(NavigationOutcome::Cancelled, kWebErrorOperationCanceled, NavigationSource::Host, 0);
}

void OnLoadProgress(NavigationId id, LoadProgress progress) {
    if (gTracker.loadWatch == LoadWatch::Idle || gTracker.watchedNavigation != id) return;
    if (progress == LoadProgress::DocumentReceived) {
        EndLoadWatch(id);
        return;
    }
    WatchLoad(LoadWatch::AwaitingProgress, id, kLoadProgressBoundMs);
}

void StopWatchingLoads() {
    if (gTracker.loadWatch == LoadWatch::Idle) return;
    gTracker.loadWatch = LoadWatch::Idle;
    TimerStop(CoreTimer::LoadWatch);
}

void OnLoadWatchElapsed() {
    if (gTracker.loadWatch == LoadWatch::Idle) return;
    gTracker.loadWatch = LoadWatch::Idle;
    const NavigationId id = gTracker.watchedNavigation;
    if (IsClosing() || gTracker.hostNavigations.count(id) == 0) return;
    // Judged here: the end the engine reports for the stopped load says nothing more.
    gTracker.judgedNavigations.insert(id);
    BrowserStopLoading();
    JudgeNavigationEnd(NavigationOutcome::Failed, kWebErrorTimeout, NavigationSource::Host);
}
