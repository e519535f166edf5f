// The WebView2 host's own shared pieces: the references it holds, typed, and the bookkeeping of cancelled
// navigations that the event handlers keep for the core.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include "app/shell_state.h"

// The counted references kept in gShellState (void* there, so the core stays free of COM).
inline ICoreWebView2Controller* HeldController() {
    return static_cast<ICoreWebView2Controller*>(gShellState.controller);
}
inline ICoreWebView2* HeldWebView() { return static_cast<ICoreWebView2*>(gShellState.webView); }

// A new web view numbers its navigations afresh: what was cancelled in the old one means nothing there.
void ForgetCancelledNavigations();
