// What the host needs of the browser control once it exists. Each platform defines these over the references it
// keeps in gShellState.controller and gShellState.webView; tests/fakes/ has a recording stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "window/geometry_types.h"

void BrowserSetBounds(const Rect& bounds);  // client coordinates of the main window
void BrowserNavigate(const std::wstring& url);
void BrowserNavigateToString(const std::wstring& markup);
void BrowserClose();

// Start-up stages. Each returns the control's result code (negative is failure).
// Ask the loader for an environment; OnEnvironmentCreated follows unless the loader refuses at once.
std::int32_t BrowserCreateEnvironment(const std::wstring& profileFolder, const std::wstring& browserArguments);
// Ask the environment for a controller in the main window; OnControllerCreated follows.
std::int32_t BrowserCreateController();
// Keep the controller that OnControllerCreated was given, and its web view, in gShellState.
void BrowserStoreController();
void BrowserRegisterAcceleratorKeyHandler();
// Context menus, developer tools, status bar and, where the control offers it, its own accelerator keys: off.
void BrowserDisableDefaultFeatures();
void BrowserAddScriptToExecuteOnDocumentCreated(const std::wstring& script);
void BrowserRegisterNewWindowHandler();
void BrowserRegisterNavigationStartingHandler();
void BrowserRegisterNavigationCompletedHandler();
void BrowserRegisterWebMessageHandler();
void BrowserRegisterProcessFailedHandler();
// Modal message box owned by the main window, caption "启动失败", error icon, one OK button.
void ShowStartupFailure(const std::wstring& text);
