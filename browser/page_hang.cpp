#include "browser/page_hang.h"

#include <string>

#include "base/clock.h"
#include "base/shell_state.h"
#include "base/test_bounds.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "log/log.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "platform/timer_calls.h"

const wchar_t kPageHangGivenUpLog[] = L"Page stopped responding; the failure page replaces it";

namespace {

// Whether the page hangs, as far as the engine has said (page_hang's own).
enum class PageHang {
    Answering,  // no hang reported, or it ended
    Repeated,   // reported again and again while it lasts: it ends when the reports stop
    Standing,   // reported once: it lasts until the engine says the page answers again
};
PageHang gPageHang = PageHang::Answering;
// When the last repeated report came.
std::int64_t gLastReportMs = 0;

int HangBoundMs() { return BoundShortenedByTests(kPageHangBoundMs, kPageHangBoundTestVariable); }

// A repeating engine's silence this long means the page answers again. WebView2's documentation of ProcessFailed
// says the report comes "every few seconds until the process becomes responsive again"; Chromium's hang monitor,
// which raises it, was seen repeating at about 15 s (chromiumembedded/cef#3969). Longer than that, shorter than the
// bound, so a page that came back is not given up.
std::int64_t ReportGapMs() { return HangBoundMs() * 2 / 3; }

// Not while the window closes (the close has bounds of its own), nor once the failure page is on its way: a report
// that comes then is the last of the page it replaces, and the host's own markup does not hang.
bool IsHangWatched() {
    return gShellState.closeStage == CloseStage::Open && HasBrowser() &&
           gShellState.page != PageState::FailurePagePending;
}

void BeginHang(PageHang kind) {
    gPageHang = kind;
    TimerStart(CoreTimer::PageHangBound, HangBoundMs());
}

}  // namespace

void NotePageHangReport() {
    if (!IsHangWatched()) return;
    const std::int64_t now = MonotonicMilliseconds();
    const bool isOngoing = gPageHang == PageHang::Repeated && now - gLastReportMs < ReportGapMs();
    gLastReportMs = now;
    if (!isOngoing) BeginHang(PageHang::Repeated);
}

void OnPageResponsivenessChanged(PageResponsiveness responsiveness) {
    if (responsiveness == PageResponsiveness::Answering) {
        ForgetPageHang();
        return;
    }
    // Logged as a repeating engine's report is: the same two lines on every build.
    WriteLog(kProcessFailedLog);
    WriteLog(kProcessFailureKindLog + std::to_wstring(static_cast<std::int32_t>(BrowserProcessFailure::PageUnresponsive)));
    if (!IsHangWatched() || gPageHang != PageHang::Answering) return;
    BeginHang(PageHang::Standing);
}

void OnPageHangBoundElapsed() {
    if (gPageHang == PageHang::Answering) return;
    // The reports stopped: the page came back, and the game goes on as it was.
    if (gPageHang == PageHang::Repeated && MonotonicMilliseconds() - gLastReportMs >= ReportGapMs()) {
        gPageHang = PageHang::Answering;
        return;
    }
    gPageHang = PageHang::Answering;
    if (!IsHangWatched()) return;
    // The failure page rather than the game again: a page that hung once hangs again the same way, and a reload
    // of it would leave the player in front of a frozen window once more. The player's retry loads the game.
    WriteLog(kPageHangGivenUpLog);
    BrowserEndPageProcess();
    gShellState.page = PageState::None;
    ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
}

void ForgetPageHang() {
    gPageHang = PageHang::Answering;
    TimerStop(CoreTimer::PageHangBound);
}
