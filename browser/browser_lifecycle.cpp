#include "browser/browser_lifecycle.h"

#include "app/shell_state.h"
#include "browser/browser_control.h"
#include "browser/browser_events.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "log/log.h"
#include "log/log_repeats.h"
#include "window/geometry.h"
#include "window/main_window.h"

const wchar_t kBrowserArguments[] = L"--disable-features=msEdgeSidebarV2";
const wchar_t kEnvironmentRequestFailedLog[] = L"CreateCoreWebView2EnvironmentWithOptions failed: ";
const wchar_t kEnvironmentFailedLog[] = L"WebView2 environment initialization failed: ";
const wchar_t kControllerRequestFailedLog[] = L"CreateCoreWebView2Controller failed: ";
const wchar_t kControllerFailedLog[] = L"WebView2 controller initialization failed: ";
const wchar_t kRuntimeNotFoundMessage[] = L"未找到 WebView2 Runtime。请重新运行安装程序。";
const wchar_t kEnvironmentFailedMessage[] = L"无法初始化 WebView2。请安装或修复 Microsoft Edge WebView2 Runtime。";
const wchar_t kControllerFailedMessage[] = L"WebView2 创建失败，请重启应用。";
const wchar_t kStartupFailureCaption[] = L"启动失败";
const wchar_t kProcessFailedLog[] = L"WebView2 process failed: ";
// The page behind the letterbox bars, and the control before the game's first frame: one black.
const BrowserColor kLetterboxColor = {0, 0, 0};

namespace {

struct StageTexts {
    const wchar_t* log;
    const wchar_t* message;
};

StageTexts TextsFor(BrowserStartStage stage) {
    switch (stage) {
        case BrowserStartStage::EnvironmentRequest:
            return {kEnvironmentRequestFailedLog, kRuntimeNotFoundMessage};
        case BrowserStartStage::Environment:
            return {kEnvironmentFailedLog, kEnvironmentFailedMessage};
        case BrowserStartStage::ControllerRequest:
            return {kControllerRequestFailedLog, kControllerFailedMessage};
        case BrowserStartStage::Controller:
            break;
    }
    return {kControllerFailedLog, kControllerFailedMessage};
}

}  // namespace

void StartBrowser() {
    BrowserStart({gShellState.profileFolder, kOrientationScript, kBrowserArguments, kLetterboxColor});
}

void CloseBrowser() {
    // The counts of lines left out are written before the run ends.
    FlushLogRepeats();
    if (!gShellState.hasBrowser) return;
    gShellState.hasBrowser = false;
    BrowserClose();
}

void OnBrowserCreated() {
    gShellState.hasBrowser = true;
    gShellState.browserBounds.reset();
    // The control gets its place before the first document exists, and the keys at once: a player should not have
    // to click into the game first. A window that is minimised already shows its page when it comes back.
    ResizeWebView();
    if (gShellState.isMinimized) {
        BrowserSetVisible(BrowserVisibility::Hidden);
    } else {
        BrowserFocus();
    }
}

void OnBrowserStarted() {
    // A control brought back after its browser process died shows the failure page; the player's "retry" then
    // loads the game (no automatic retry).
    if (gShellState.isRestartAfterBrowserExit) {
        gShellState.isRestartAfterBrowserExit = false;
        gShellState.isPageShowing = false;
        ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
        return;
    }
    NavigateToGame();
}

// The log line comes first; the box is modal and the stage ends when the player dismisses it. Nothing is retried.
void OnBrowserStartFailed(BrowserStartStage stage, std::int32_t code) {
    const StageTexts texts = TextsFor(stage);
    WriteLog(texts.log + std::to_wstring(code));
    ShowErrorBox(kStartupFailureCaption, texts.message);
}

namespace {

// Whether the player has lost the page. A helper process (GPU, utility) is brought back by the engine itself, a
// frame's process can exit while the page lives on, and a hanging page is reported again and again while a long
// script runs and may well come back: the game stays in all of these.
bool IsPageLost(BrowserProcessFailure failure) {
    switch (failure) {
        case BrowserProcessFailure::BrowserProcessExited:
        case BrowserProcessFailure::PageProcessExited:
            return true;
        case BrowserProcessFailure::PageUnresponsive:
        case BrowserProcessFailure::FrameProcessExited:
        case BrowserProcessFailure::OtherProcessExited:
            break;
    }
    return false;
}

}  // namespace

void OnProcessFailed(BrowserProcessFailure failure, std::int32_t kindCode) {
    WriteLog(kProcessFailedLog + std::to_wstring(kindCode));
    // While the window closes, a page whose process went has nothing left to unload: nothing is brought back.
    if (gShellState.closeStage != CloseStage::Open) {
        OnPageUnloaded();
        return;
    }
    if (!IsPageLost(failure)) return;
    gShellState.isPageShowing = false;
    gShellState.isGameNavigationPending = false;
    // A control whose browser process exited is closed for good: it shows nothing and never sends "retry". A new
    // one is brought up, which shows the page instead.
    if (failure == BrowserProcessFailure::BrowserProcessExited) {
        gShellState.hasBrowser = false;
        gShellState.isRestartAfterBrowserExit = true;
        StartBrowser();
        return;
    }
    ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
}
