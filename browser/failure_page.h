// The built-in failure page, and what happens when a load of the top document ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/events.h"

// A top-level document answered with this HTTP status or above is a failed load.
constexpr std::int32_t kMinHttpErrorStatus = 400;
// After a network error the failure page loads the game again by itself: first after this long, then after twice
// the wait before, up to the cap.
constexpr int kFirstAutoRetryDelayMs = 2000;
constexpr int kMaxAutoRetryDelayMs = 60000;
// Reports of the network coming back this close to the one that cut a wait short are the same report.
constexpr int kNetworkReportsMergedMs = 1000;
// While the page waits after a network error, the game's server is asked for a connection this often (counted from
// the last try's answer), as long as the timed retry is further away than that; a try gives up after the timeout.
// A connection costs the server no request: the game itself loads only once one is made.
constexpr int kServerCheckIntervalMs = 2000;
constexpr int kServerCheckTimeoutMs = 2000;
extern const wchar_t kAutoRetryLog[];
// The server answered the game with an error and a page of its own, which shows; the status follows.
extern const wchar_t kServerPageLog[];

extern const wchar_t kLoadFailedTitle[];
extern const wchar_t kLoadFailedText[];
extern const wchar_t kProcessFailedTitle[];
extern const wchar_t kProcessFailedText[];

// Whose navigation ended: one the core asked for (the game, the failure page, an allowed window's address), or one
// the page started itself (browser/navigation_tracker.cpp tells them apart).
enum class NavigationSource {
    Host,
    Page,
};

std::wstring BuildErrorPage(const std::wstring& title, const std::wstring& text);
void ShowErrorPage(const std::wstring& title, const std::wstring& text);
// Every navigation to the game (first load and retry) goes through here, so failures are judged afresh. The game's
// document is asked of the server each time: an answer the engine cached (a permanent redirect to a place the
// policy refuses, say) would otherwise stand between the player and a mended server for good.
void NavigateToGame();
// The address NavigateToGame loads, with the same freshness (DocumentSource::Network); none when the game address
// is no web address and the failure page shows instead. A backend may start that load before the control starts.
std::optional<std::wstring> GameAddressToLoad();
// The page's "retry": a new navigation to the game, unless one is under way already (then it is folded into that).
void RetryGame();
// The failure page's retry timer (CoreTimer::FailureRetry) has elapsed: the game loads again, unless a load is under
// way.
void OnRetryTimerElapsed();
// The connection check's timer (CoreTimer::ServerCheck) has elapsed: the game's server is tried, if the page still
// waits after a network error.
void OnServerCheckTimerElapsed();
// The server answered, but with an error (404, 503): the game did not load, whatever the engine says of the load
// (browser/http_error_answer.h decides what shows).
bool IsHttpError(std::int32_t httpStatusCode);
// Whether a failed load's status says the network or the server's host could not be reached, so that the same
// load may well succeed later: not a certificate error, an answer the server gave, a cancellation.
bool IsNetworkError(std::int32_t webErrorStatus);
// A navigation of the top document ended: logged and replaced by the failure page when it failed; after a network
// error the failure page's own retry is scheduled (CoreTimer::FailureRetry). An HTTP error answer keeps the server's
// page when it brought one, and a "come back later" schedules the same retry, at the server's Retry-After if it gave
// one.
void JudgeNavigationEnd(NavigationOutcome outcome, std::int32_t webErrorStatus,
                        NavigationSource source = NavigationSource::Host, const HttpAnswer& answer = {});
