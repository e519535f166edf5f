// What the client makes of a game document that the server answered with an HTTP error (400 or more): whose page
// the player sees, and whether and when the game is loaded again by itself. Decided once for every engine; the
// backends report the status, whether a document came with it and the Retry-After header (platform/events.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/events.h"

// A wait a server asks for with Retry-After is kept within these: a server that says 0 (or a date gone by) still
// gets a second between loads, and one that names a day next week is asked again after ten minutes.
inline constexpr int kMinRetryAfterMs = 1000;
inline constexpr int kMaxRetryAfterMs = 600000;

// Who shows the answer.
enum class ErrorAnswerView {
    ServerPage,   // the server's own document (an operator's maintenance page) stays on screen
    FailurePage,  // nothing to show (an empty answer): the built-in failure page instead of a blank window
};

// When the game loads again by itself.
enum class ErrorAnswerRetry {
    Never,       // the player decides (404, 500: the same load would fail the same way)
    Backoff,     // the failure page's own waits (browser/failure_page.h)
    RetryAfter,  // the server's Retry-After, within the bounds above
};

struct ErrorAnswerDecision {
    ErrorAnswerView view;
    ErrorAnswerRetry retry;
    int retryAfterMs;  // for ErrorAnswerRetry::RetryAfter; 0 otherwise
};

// The statuses that say "come back later" (bad gateway, unavailable, gateway timeout, too many requests).
bool IsTemporaryHttpError(std::int32_t httpStatusCode);
// Retry-After as delta-seconds or an HTTP-date (IMF-fixdate, the obsolete RFC 850 and asctime forms), in
// milliseconds from `nowUnixSeconds`, clamped to [kMinRetryAfterMs, kMaxRetryAfterMs]; none when it is neither.
std::optional<int> ParseRetryAfter(const std::wstring& value, std::int64_t nowUnixSeconds);
// An error answer (status 400 or more) of the top document.
ErrorAnswerDecision DecideErrorAnswer(const HttpAnswer& answer, std::int64_t nowUnixSeconds);
