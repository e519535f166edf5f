#include "browser/failure_page.h"

#include "app/shell_state.h"
#include "browser/browser_startup.h"
#include "browser/control.h"
#include "config/app_config.h"
#include "log/log.h"

const wchar_t kLoadFailedTitle[] = L"游戏加载失败";
const wchar_t kLoadFailedText[] = L"请检查网络连接后重试。";
const wchar_t kProcessFailedTitle[] = L"游戏进程异常";
const wchar_t kProcessFailedText[] = L"渲染进程已退出，请重试。";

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

void ShowErrorPage(const std::wstring& title, const std::wstring& text) {
    if (!gShellState.webView) return;
    gShellState.isErrorPagePending = true;
    BrowserNavigateToString(BuildErrorPage(title, text));
}

void OnNavigationCompleted(bool isSuccess, std::int32_t webErrorStatus, bool isCancellation) {
    if (isSuccess) {
        gShellState.isPageShowing = true;
        gShellState.isErrorPagePending = false;
        return;
    }
    // A cancellation (a blocked link, a navigation replaced by a newer one, our own failure page replacing a load)
    // leaves a showing page alone, and never chains failure pages; only when nothing has loaded yet is it a failure.
    if (isCancellation && (gShellState.isPageShowing || gShellState.isErrorPagePending)) return;
    WriteLog(L"Navigation failed, status=" + std::to_wstring(webErrorStatus));
    ShowErrorPage(kLoadFailedTitle, kLoadFailedText);
}

void OnProcessFailed() {
    WriteLog(L"WebView2 process failed");
    gShellState.isPageShowing = false;
    // A closed control shows nothing and never sends "retry": bring a new one up, which shows the page instead.
    if (gShellState.isBrowserGone) {
        InitWebView();
        return;
    }
    ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
}

void NavigateToGame() {
    gShellState.isPageShowing = false;
    gShellState.isErrorPagePending = false;
    // The first navigation of a browser brought back after its process died: the failure page, and the player's
    // "retry" then loads the game (no automatic retry).
    if (gShellState.isBrowserGone) {
        gShellState.isBrowserGone = false;
        ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
        return;
    }
    BrowserNavigate(gAppConfig.gameUrl);
}
