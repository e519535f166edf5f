// Test double: the browser control down-calls, recorded in order.
#include "app/shell_state.h"
#include "browser/control.h"
#include "tests/fakes/fakes.h"

FakeBrowser gFakeBrowser;

namespace {

int gFakeControllerObject = 0;
int gFakeWebViewObject = 0;

void Record(const std::wstring& call) { gFakeBrowser.calls.push_back(call); }

}  // namespace

void AttachFakeController() {
    gShellState.controller = &gFakeControllerObject;
    gShellState.webView = &gFakeWebViewObject;
}

void BrowserSetBounds(const Rect& bounds) {
    Record(L"SetBounds");
    gFakeBrowser.bounds.push_back(bounds);
}

void BrowserNavigate(const std::wstring& url) {
    Record(L"Navigate");
    gFakeBrowser.navigations.push_back(url);
}

void BrowserNavigateToString(const std::wstring& markup) {
    Record(L"NavigateToString");
    gFakeBrowser.navigations.push_back(L"markup:" + markup);
}

void BrowserClose() { Record(L"Close"); }

std::int32_t BrowserCreateEnvironment(const std::wstring& profileFolder, const std::wstring& browserArguments) {
    Record(L"CreateEnvironment");
    gFakeBrowser.lastProfileFolder = profileFolder;
    gFakeBrowser.lastBrowserArguments = browserArguments;
    return gFakeBrowser.createEnvironmentResult;
}

std::int32_t BrowserCreateController() {
    Record(L"CreateController");
    return gFakeBrowser.createControllerResult;
}

void BrowserStoreController() {
    Record(L"StoreController");
    AttachFakeController();
}

void BrowserRegisterAcceleratorKeyHandler() { Record(L"AcceleratorKeyHandler"); }
void BrowserDisableDefaultFeatures() { Record(L"DisableDefaultFeatures"); }
void BrowserAddScriptToExecuteOnDocumentCreated(const std::wstring&) { Record(L"AddScript"); }
void BrowserRegisterNewWindowHandler() { Record(L"NewWindowHandler"); }
void BrowserRegisterNavigationStartingHandler() { Record(L"NavigationStartingHandler"); }
void BrowserRegisterNavigationCompletedHandler() { Record(L"NavigationCompletedHandler"); }
void BrowserRegisterWebMessageHandler() { Record(L"WebMessageHandler"); }
void BrowserRegisterProcessFailedHandler() { Record(L"ProcessFailedHandler"); }

void ShowStartupFailure(const std::wstring& text) {
    Record(L"MessageBox");
    gFakeBrowser.messageBoxes.push_back(text);
}
