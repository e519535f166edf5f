/*
 * Brings the browser control up as a chain of stages, each begun only when the one before has
 * succeeded. InitWebView asks for the environment, OnEnvironmentCreated asks for the controller,
 * and OnControllerCreated stores it, sets it up and starts the game's navigation. A stage told of
 * a failure logs the code, shows a message and stops the chain there; nothing here retries.
 */
#include "browser/browser_startup.h"

#include "app/shell_state.h"
#include "browser/control.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "log/log.h"
#include "window/geometry.h"

const wchar_t kBrowserArguments[] = L"--disable-features=msEdgeSidebarV2";
const wchar_t kEnvironmentRequestFailedLog[] = L"CreateCoreWebView2EnvironmentWithOptions failed: ";
const wchar_t kEnvironmentFailedLog[] = L"WebView2 environment initialization failed: ";
const wchar_t kControllerFailedLog[] = L"WebView2 controller initialization failed: ";
const wchar_t kRuntimeNotFoundMessage[] = L"未找到 WebView2 Runtime。请重新运行安装程序。";
const wchar_t kEnvironmentFailedMessage[] = L"无法初始化 WebView2。请安装或修复 Microsoft Edge WebView2 Runtime。";
const wchar_t kControllerFailedMessage[] = L"WebView2 创建失败，请重启应用。";
const wchar_t kStartupFailureCaption[] = L"启动失败";

namespace {

// The log line comes first; the box is modal and the stage ends when the player dismisses it.
void ReportStartupFailure(const wchar_t* logPrefix, std::int32_t code, const wchar_t* message) {
    WriteLog(logPrefix + std::to_wstring(code));
    ShowStartupFailure(message);
}

}  // namespace

void InitWebView() {
    const std::int32_t result = BrowserCreateEnvironment(gShellState.profileFolder, kBrowserArguments);
    // Covers only a request refused at once; later failures reach OnEnvironmentCreated, which has
    // its own message.
    if (result < 0) ReportStartupFailure(kEnvironmentRequestFailedLog, result, kRuntimeNotFoundMessage);
}

std::int32_t OnEnvironmentCreated(std::int32_t errorCode, bool hasEnvironment) {
    // A success code without an environment also counts as failure, so the logged code can be 0.
    if (errorCode < 0 || !hasEnvironment) {
        ReportStartupFailure(kEnvironmentFailedLog, errorCode, kEnvironmentFailedMessage);
        return errorCode;
    }
    return BrowserCreateController();
}

std::int32_t OnControllerCreated(std::int32_t errorCode, bool hasController) {
    if (errorCode < 0 || !hasController) {
        ReportStartupFailure(kControllerFailedLog, errorCode, kControllerFailedMessage);
        return errorCode;
    }
    // Must come before the set-up calls, which work on the references this keeps in gShellState.
    BrowserStoreController();
    // The control gets its place, settings, script and handlers before the first document exists.
    ResizeWebView();
    BrowserRegisterAcceleratorKeyHandler();
    BrowserDisableDefaultFeatures();
    // The script runs only in documents created after it is added, so it has to precede
    // NavigateToGame.
    BrowserAddScriptToExecuteOnDocumentCreated(kOrientationScript);
    BrowserRegisterNewWindowHandler();
    BrowserRegisterNavigationStartingHandler();
    BrowserRegisterNavigationCompletedHandler();
    BrowserRegisterWebMessageHandler();
    BrowserRegisterProcessFailedHandler();
    NavigateToGame();
    return 0;
}
