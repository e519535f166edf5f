// The WebView2 backend's own state, shared by its two files: control_webview2.cpp (start-up stages and the core's
// down-calls) and events_webview2.cpp (the control's events turned into the core's up-calls).
#pragma once

#include <windows.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "platform/browser_calls.h"

struct WebView2State {
    // Stays loaded for the life of the process once found: the environment and its objects live in it.
    HMODULE loader = nullptr;
    // What the current start was asked for; the stages read it as they come.
    BrowserStartOptions options;
    // The stage whose completion the start waits on now.
    BrowserStartStep waitingStep;
    // One counted reference each, from its stage until the control closes.
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
    Microsoft::WRL::ComPtr<ICoreWebView2> webView;
    // The page's dialog the player is being asked, from its event until the box is answered: the event's
    // arguments and the deferral that holds the page's script meanwhile.
    struct PendingDialog {
        Microsoft::WRL::ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args;
        Microsoft::WRL::ComPtr<ICoreWebView2Deferral> deferral;
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        std::wstring message;
        std::wstring defaultText;
    };
    PendingDialog dialog;
    // What the runtime has told of the top document's answer for the navigation under way, from its start to its
    // completion, which carries it to the core: where it now goes (redirects move it), whether the runtime put its
    // own error page in its place (ContentLoading), and the Retry-After of its response (WebResourceResponseReceived).
    struct TopDocumentAnswer {
        UINT64 navigationId = 0;
        std::wstring uri;
        bool isRuntimeErrorPage = false;
        std::optional<std::wstring> retryAfter;
    };
    TopDocumentAnswer answer;
    // From BrowserShutDown until BrowserProcessExited (or the bound): the environment that will raise it.
    Microsoft::WRL::ComPtr<ICoreWebView2Environment5> endingEnvironment;
};

inline WebView2State gWebView2;

// Registers the controller's and the web view's event handlers (events_webview2.cpp).
void RegisterAcceleratorKeyHandler();
void RegisterWebViewHandlers();
// Registers the environment's BrowserProcessExited handler, which reports OnBrowserShutDown; false if it could not be.
bool RegisterBrowserProcessExitedHandler(ICoreWebView2Environment5* environment);
