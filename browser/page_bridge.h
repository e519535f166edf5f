// Messages from the game page to the host, and the page script that reports the game's shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/json_fields.h"

extern const wchar_t kOrientationScript[];

// The longest page message the host takes, in UTF-16 code units of its JSON text (a string's JSON literal counts
// its quotation marks). Game messages are a few dozen characters; a longer one is dropped before the host copies,
// parses or converts it, so a page that posts megabytes cannot build a backlog in the host.
inline constexpr std::size_t kMaxPageMessageLength = 64 * 1024;
inline constexpr std::size_t kPageMessageCrossingCost = 16;
// The page's messages cross to the host at most once in this many milliseconds, gathered in between, whatever the
// page's pattern (one message a task in a MessageChannel loop cost the host a crossing each): about once a frame.
inline constexpr int kPageMessageCrossingMs = 16;
// What the page's messages may cost the host in a window of kPageMessageWindowMs, opened by its first message: their
// text plus kPageMessageCrossingCost each (one crossing to the host, however short the text). Past it, the window's
// further messages are dropped unread: a page posting messages within the length bound as fast as it can would
// otherwise still outrun the host. Both bounds are kept by AdmitPageMessage (platform/events.h), which the
// backends ask for every message as it first reaches them.
inline constexpr std::size_t kPageMessageBudgetPerSecond = 1024 * 1024;
inline constexpr std::int64_t kPageMessageWindowMs = 1000;
// The lines dropped messages write (folded: log/log_repeats.h).
extern const wchar_t kOversizedPageMessageLog[];
extern const wchar_t kPageMessageOverBudgetLog[];

// The page's messages arrive through HandleWebMessage, an up-call of the browser controls (platform/events.h).
