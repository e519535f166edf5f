// Test double: the window down-calls over a FakeWindow that moves like a real one, frame and all.
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/navigation_tracker.h"
#include "browser/script_dialogs.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
#include "platform/events.h"
#include "platform/window_calls.h"
#include "tests/fakes/fakes.h"
#include "window/geometry.h"

// Window calls change the rectangles in gFakeWindow and re-fit the browser area before they
// return, so a test sees the effect on the browser fake straight away. The reads answer from those
// same fields, and the writes are also recorded as text in `calls`. ResetFakes has to run before
// each test, because the fakes, the clock and the core's records outlive a single one.
FakeWindow gFakeWindow;
std::int64_t gFakeNowMs = 0;

std::int64_t MonotonicMilliseconds() { return gFakeNowMs; }

namespace {

std::wstring Describe(const Rect& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// A real move sends the size message at once, and the window procedure re-fits the browser area.
void MoveOuter(const Rect& outer) {
    auto& w = gFakeWindow;
    w.outer = outer;
    // An outer size of 466 by 839 less the default frame (8, 31, 8, 8) gives a client area of 450
    // by 800. Both rectangles are set before the re-fit, so it works from the new size.
    w.client = {0, 0, outer.Width() - w.frame.left - w.frame.right, outer.Height() - w.frame.top - w.frame.bottom};
    FitBrowserToWindow();
}

}  // namespace

void ResetFakes() {
    gFakeWindow = FakeWindow{};
    gFakeBrowser = FakeBrowser{};
    gAppConfig = AppConfig{};
    gShellState = ShellState{};
    ResetFakeTimers();
    ForgetNavigations();
    ForgetBrowserRestarts();
    ForgetBrowserStart();
    ForgetScriptDialogs();
    ResetLogRepeats();
    // Well above zero, so a test can also use earlier moments: 5000 ms ago is 995000.
    gFakeNowMs = 1000000;
}

std::vector<std::wstring> StartupFailureBoxes() {
    std::vector<std::wstring> texts;
    // The bar belongs to the prefix, so the whole caption has to match and not just its beginning.
    const std::wstring prefix = std::wstring(kStartupFailureCaption) + L"|";
    for (const std::wstring& box : gFakeWindow.errorBoxes) {
        if (box.starts_with(prefix)) texts.push_back(box.substr(prefix.size()));
    }
    return texts;
}

Rect WindowClientRect() { return gFakeWindow.client; }
Rect WindowOuterRect() { return gFakeWindow.outer; }
bool WindowIsMaximized() { return gFakeWindow.maximized; }

Rect WindowOuterRectForClient(const Rect& client) {
    const Rect& f = gFakeWindow.frame;
    // The reverse of the subtraction in MoveOuter: a client of 0,0,450,800 gives -8,-31,458,808,
    // which is 466 by 839. In full screen the frame is zero and the rectangle comes back
    // unchanged.
    return {client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

Rect MonitorWorkArea() { return gFakeWindow.workArea; }
Rect MonitorArea() { return gFakeWindow.monitor; }

std::vector<Rect> MonitorWorkAreas() {
    return gFakeWindow.workAreas.empty() ? std::vector<Rect>{gFakeWindow.workArea} : gFakeWindow.workAreas;
}

NormalPlacement WindowNormalPlacement() {
    // Entering full screen leaves `placement` alone, so both choices agree until something changes
    // it.
    return IsFullscreen() ? gFakeWindow.savedPlacement : gFakeWindow.placement;
}

void WindowRestorePlacement(const NormalPlacement& placement) {
    const bool maximized = placement.state == PlacementState::Maximized;
    gFakeWindow.calls.push_back(L"restore " + Describe(placement.normalOuter) + (maximized ? L" maximized" : L""));
    gFakeWindow.placement = placement;
    gFakeWindow.maximized = maximized;
    // A maximised window covers the work area, while `placement` still holds the normal rectangle
    // it covers.
    MoveOuter(maximized ? gFakeWindow.workArea : placement.normalOuter);
}

void WindowMoveResize(int x, int y, int width, int height) {
    gFakeWindow.calls.push_back(L"move " + Describe({x, y, x + width, y + height}));
    // Only the outer and client rectangles follow; `placement` keeps what was last restored.
    MoveOuter({x, y, x + width, y + height});
}

bool WindowAwaitsWindowManager() { return gFakeWindow.isAwaitingWindowManager; }

void WindowEnterFullscreen(const Rect& monitor) {
    auto& w = gFakeWindow;
    w.calls.push_back(L"enter fullscreen " + Describe(monitor));
    // Saved before the frame is zeroed. With no frame the client area equals the whole monitor,
    // 1920 by 1080 by default.
    w.savedFrame = w.frame;
    w.savedPlacement = w.placement;
    w.frame = {0, 0, 0, 0};
    MoveOuter(monitor);
}

void WindowLeaveFullscreen() {
    auto& w = gFakeWindow;
    w.calls.push_back(L"leave fullscreen " + Describe(w.savedPlacement.normalOuter));
    // The frame must be back before the move, or a 466 by 839 window would get a client area just
    // as large instead of 450 by 800.
    w.frame = w.savedFrame;
    w.placement = w.savedPlacement;
    MoveOuter(w.savedPlacement.normalOuter);
    // As the platforms report once the window manager has put the placement back.
    if (!w.maximized) OnWindowNormal();
}

void ShowErrorBox(const std::wstring& caption, const std::wstring& text) {
    std::error_code error;
    // With the error code a log that cannot be read raises no exception; it counts as not written,
    // and the returned size is then ignored.
    const auto logSize = std::filesystem::file_size(std::filesystem::path(gShellState.logPath), error);
    static std::uintmax_t sizeAtLastBox = 0;
    // The static outlives ResetFakes, so an empty box list marks a test's first box and restarts
    // the comparison from 0. A log of 300 bytes at the first box counts as written; still 300 at
    // the second does not, while 450 does.
    if (gFakeWindow.errorBoxes.empty()) sizeAtLastBox = 0;
    gFakeWindow.logWrittenBeforeLastBox = !error && logSize > sizeAtLastBox;
    sizeAtLastBox = error ? 0 : logSize;
    gFakeWindow.calls.push_back(L"error box");
    gFakeWindow.errorBoxes.push_back(caption + L"|" + text);
}

void WindowHide() { gFakeWindow.calls.push_back(L"hide"); }

// As the platforms do: the window's destruction closes the browser control.
void WindowDestroy() {
    gFakeWindow.calls.push_back(L"destroy");
    CloseBrowser();
}
