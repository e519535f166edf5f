#include "browser/failure_page.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "base/shell_state.h"
#include "base/text.h"
#include "browser/browser_lifecycle.h"
#include "browser/http_error_answer.h"
#include "browser/navigation_tracker.h"
#include "browser/url_parts.h"
#include "config/app_config.h"
#include "log/log.h"
#include "log/log_repeats.h"
#include "platform/browser_calls.h"
#include "platform/system_calls.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"

const wchar_t kLoadFailedTitle[] = L"游戏加载失败";
const wchar_t kLoadFailedText[] = L"请检查网络连接后重试。";
const wchar_t kProcessFailedTitle[] = L"游戏进程异常";
const wchar_t kProcessFailedText[] = L"渲染进程已退出，请重试。";
const wchar_t kAutoRetryLog[] = L"Retrying the game by itself";
const wchar_t kServerPageLog[] = L"Showing the server's page, http status=";
const wchar_t kFailedAnswerStatusLog[] = L"Failed load's http status: ";

namespace {

constexpr wchar_t kPageHead[] =
    L"<!doctype html><meta charset='utf-8'><style>body{margin:0;background:#111;color:#eee;font-family:Segoe UI;"
    L"display:grid;place-items:center;height:100vh;text-align:center}button{padding:10px 24px;font-size:16px}"
    L"</style><div><h2>";
constexpr wchar_t kPageMiddle[] = L"</h2><p>";
constexpr wchar_t kPageTail[] = L"</p><button onclick=\"chrome.webview.postMessage('retry')\">重试</button></div>";

}  // namespace

std::wstring BuildErrorPage(const std::wstring& title, const std::wstring& text) {
    return kPageHead + title + kPageMiddle + text + kPageTail;
}

namespace {

// The wait's connection checks end with it; an answer still to come belongs to no wait.
void StopServerChecks() {
    AutoRetry& retry = gShellState.autoRetry;
    switch (retry.check) {
        case ServerCheckState::Due:
            TimerStop(CoreTimer::ServerCheck);
            retry.check = ServerCheckState::Idle;
            break;
        case ServerCheckState::Connecting:
            retry.check = ServerCheckState::Outdated;
            break;
        case ServerCheckState::Idle:
        case ServerCheckState::Outdated:
            break;
    }
}

// The next connection check, while the page waits after a network error, the checks are not spent for this outage,
// and the timed retry is further away than the next check would be.
void ScheduleServerCheck() {
    AutoRetry& retry = gShellState.autoRetry;
    if (retry.state != AutoRetryState::Waiting || retry.checks != ServerChecks::Allowed) return;
    if (retry.check == ServerCheckState::Connecting || retry.check == ServerCheckState::Outdated) return;
    if (retry.retryDueMs - MonotonicMilliseconds() <= kServerCheckIntervalMs) {
        if (retry.check == ServerCheckState::Due) TimerStop(CoreTimer::ServerCheck);
        retry.check = ServerCheckState::Idle;
        return;
    }
    retry.check = ServerCheckState::Due;
    TimerStart(CoreTimer::ServerCheck, kServerCheckIntervalMs);
}

void StopAutoRetry() {
    StopServerChecks();
    if (gShellState.autoRetry.state == AutoRetryState::Off) return;
    gShellState.autoRetry.state = AutoRetryState::Off;
    TimerStop(CoreTimer::FailureRetry);
}

// The page that shows now loads the game again by itself, each wait twice the one before.
void ScheduleAutoRetry(AutoRetryState waiting = AutoRetryState::Waiting) {
    AutoRetry& retry = gShellState.autoRetry;
    retry.lastDelayMs = retry.lastDelayMs == 0 ? kFirstAutoRetryDelayMs
                                               : std::min(retry.lastDelayMs * 2, kMaxAutoRetryDelayMs);
    retry.state = waiting;
    retry.retryDueMs = MonotonicMilliseconds() + retry.lastDelayMs;
    TimerStart(CoreTimer::FailureRetry, retry.lastDelayMs);
    ScheduleServerCheck();
}

// The server said when to come back: the backoff's count is left as it was.
void ScheduleServersRetry(int delayMs) {
    gShellState.autoRetry.state = AutoRetryState::WaitingForServer;
    TimerStart(CoreTimer::FailureRetry, delayMs);
}

std::int64_t UnixSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An answer of 400 or more: the server's own page stays when it sent one, the failure page shows when it sent
// nothing; a "come back later" loads the game again by itself.
void JudgeErrorAnswer(const HttpAnswer& answer, std::int32_t webErrorStatus) {
    const ErrorAnswerDecision decision = DecideErrorAnswer(answer, UnixSecondsNow());
    if (decision.view == ErrorAnswerView::ServerPage) {
        StopAutoRetry();
        gShellState.page = PageState::Showing;
        WriteRepeatableLog(kServerPageLog + std::to_wstring(answer.status));
    } else {
        // The failure's line word for word as for any failed load; the answer's status follows on its own.
        WriteRepeatableLogWithDetail(L"Navigation failed, status=" + std::to_wstring(webErrorStatus),
                                     kFailedAnswerStatusLog + std::to_wstring(answer.status));
        ShowErrorPage(kLoadFailedTitle, kLoadFailedText);
    }
    if (!HasBrowser()) return;
    if (decision.retry == ErrorAnswerRetry::RetryAfter) ScheduleServersRetry(decision.retryAfterMs);
    if (decision.retry == ErrorAnswerRetry::Backoff) ScheduleAutoRetry(AutoRetryState::WaitingForServer);
}

// The failure page's own retry: one line, which a long outage folds as it does failed loads.
void RetryByItself() {
    StopServerChecks();
    gShellState.autoRetry.state = AutoRetryState::Off;
    if (!HasBrowser() || gShellState.closeStage != CloseStage::Open) return;
    if (gShellState.page == PageState::GameLoading) return;
    WriteRepeatableLog(kAutoRetryLog);
    NavigateToGame();
}

}  // namespace

void ShowErrorPage(const std::wstring& title, const std::wstring& text) {
    // Whatever failed now waits for the player, unless the caller schedules a retry of its own again.
    StopAutoRetry();
    if (!HasBrowser()) return;
    // Whatever was loading is replaced: the player's next "retry" starts a new load.
    gShellState.page = PageState::FailurePagePending;
    ShowHostMarkup(BuildErrorPage(title, text));
}

bool IsHttpError(std::int32_t httpStatusCode) { return httpStatusCode >= kMinHttpErrorStatus; }

bool IsNetworkError(std::int32_t webErrorStatus) {
    switch (webErrorStatus) {
        case kWebErrorServerUnreachable:
        case kWebErrorTimeout:
        case kWebErrorConnectionAborted:
        case kWebErrorConnectionReset:
        case kWebErrorDisconnected:
        case kWebErrorCannotConnect:
        case kWebErrorHostNameNotResolved:
            return true;
        default:
            break;
    }
    return false;
}

void JudgeNavigationEnd(NavigationOutcome outcome, std::int32_t webErrorStatus, NavigationSource source,
                        const HttpAnswer& answer) {
    const bool isHttpError = IsHttpError(answer.status);
    if (isHttpError && outcome != NavigationOutcome::Cancelled) outcome = NavigationOutcome::Failed;
    if (outcome == NavigationOutcome::Succeeded) {
        // The game itself is back: a later outage starts again from the first wait, with its connection checks.
        if (gShellState.page == PageState::GameLoading) {
            gShellState.autoRetry.lastDelayMs = 0;
            gShellState.autoRetry.checks = ServerChecks::Allowed;
        }
        // A new document other than the failure page (the server's page went on to the game by itself) ends the
        // wait: the game must not load again under the player.
        if (gShellState.page != PageState::FailurePagePending) StopAutoRetry();
        gShellState.page = PageState::Showing;
        return;
    }
    if (outcome == NavigationOutcome::Cancelled) {
        // One the page started (a blocked link, a blocked script navigation while the game still loads) stops
        // alone: the document that was loading or showing goes on.
        if (source == NavigationSource::Page) return;
        // Ours: a cancellation (our own failure page replacing a load, a newer navigation) leaves a showing page
        // alone and never chains failure pages; only when nothing has loaded yet is it a failure.
        if (gShellState.page == PageState::Showing || gShellState.page == PageState::FailurePagePending) return;
    }
    if (gShellState.page == PageState::GameLoading) gShellState.page = PageState::None;
    // A page that drives failing loads in a loop must not grow the log: repeats are counted, not written.
    if (isHttpError) {
        JudgeErrorAnswer(answer, webErrorStatus);
        return;
    }
    WriteRepeatableLog(L"Navigation failed, status=" + std::to_wstring(webErrorStatus));
    ShowErrorPage(kLoadFailedTitle, kLoadFailedText);
    // A certificate error would fail the same way again: only the player retries.
    if (IsNetworkError(webErrorStatus) && HasBrowser()) ScheduleAutoRetry();
}

namespace {

// The game is a web page: an address that is not one (empty, javascript:, about:, data:, file:) would leave the
// window black, or run as the host's own document.
bool IsWebAddress(const std::wstring& url) {
    const auto parts = SplitUrl(url, UrlPart::Scheme, HostEscapes::AsWritten);
    if (!parts) return false;
    const std::wstring scheme = LowerAscii(parts->scheme);
    return (scheme == L"http" || scheme == L"https") && !GetUrlHost(url).empty();
}

}  // namespace

std::optional<std::wstring> GameAddressToLoad() {
    if (!IsWebAddress(gAppConfig.gameUrl)) return std::nullopt;
    return gAppConfig.gameUrl;
}

void NavigateToGame() {
    const std::optional<std::wstring> address = GameAddressToLoad();
    if (!address) {
        WriteRepeatableLog(L"Game address is not an http or https address");
        ShowErrorPage(kLoadFailedTitle, kLoadFailedText);
        return;
    }
    gShellState.page = PageState::GameLoading;
    NavigateHostTo(*address, DocumentSource::Network);
}

void RetryGame() {
    if (gShellState.page == PageState::GameLoading) return;
    // The player asked: the browser's earlier restarts no longer count against the cap, and the page's own retries
    // start again from the first wait.
    ForgetBrowserRestarts();
    StopAutoRetry();
    gShellState.autoRetry.lastDelayMs = 0;
    gShellState.autoRetry.checks = ServerChecks::Allowed;
    NavigateToGame();
}

void OnRetryTimerElapsed() {
    if (gShellState.autoRetry.state == AutoRetryState::Off) return;
    RetryByItself();
}

void OnNetworkAvailable() {
    AutoRetry& retry = gShellState.autoRetry;
    if (retry.state != AutoRetryState::Waiting) return;
    // The network coming back only cuts the wait short: the waits after it go on growing, and the reports of a
    // second are one, so a route that flaps many times a second asks the game's server once a second at most.
    const std::int64_t now = MonotonicMilliseconds();
    if (retry.lastNetworkRetryMs && now - *retry.lastNetworkRetryMs < kNetworkReportsMergedMs) return;
    retry.lastNetworkRetryMs = now;
    TimerStop(CoreTimer::FailureRetry);
    RetryByItself();
}

void OnServerCheckTimerElapsed() {
    AutoRetry& retry = gShellState.autoRetry;
    if (retry.check != ServerCheckState::Due) return;
    retry.check = ServerCheckState::Idle;
    if (retry.state != AutoRetryState::Waiting || retry.checks != ServerChecks::Allowed) return;
    if (!HasBrowser() || gShellState.closeStage != CloseStage::Open) return;
    const std::optional<std::wstring> address = GameAddressToLoad();
    if (!address) return;
    const std::optional<UrlParts> parts = SplitUrl(*address, UrlPart::SchemeAndHost, HostEscapes::Decoded);
    if (!parts || parts->host.empty() || parts->port <= 0) return;
    retry.check = ServerCheckState::Connecting;
    TryServerConnection(parts->host, parts->port, kServerCheckTimeoutMs);
}

void OnServerConnectionTried(ServerConnection result) {
    AutoRetry& retry = gShellState.autoRetry;
    const ServerCheckState was = retry.check;
    if (was != ServerCheckState::Connecting && was != ServerCheckState::Outdated) return;
    retry.check = ServerCheckState::Idle;
    if (was == ServerCheckState::Connecting && result == ServerConnection::Connected &&
        retry.state == AutoRetryState::Waiting && retry.checks == ServerChecks::Allowed) {
        // The server takes connections again: the game loads now rather than at the end of the wait, and the waits
        // after it go on growing as they would.
        TimerStop(CoreTimer::FailureRetry);
        RetryByItself();
        // Spent until the game loads: should this load fail, the server's connections say nothing of the game.
        if (gShellState.page == PageState::GameLoading) retry.checks = ServerChecks::Spent;
        return;
    }
    ScheduleServerCheck();
}
