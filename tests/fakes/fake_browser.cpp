// Test double: the browser control down-calls, recorded in order.
#include "base/shell_state.h"
#include "platform/system_calls.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"

// Down-calls leave their name in `calls` and their arguments in lists of their own, so a test can
// check both order and content. Nothing is carried out: where the core needs an answer, it comes
// from a field the test sets beforehand. Dismissing a dialog and opening the default browser call
// back into the core before they return, while a start waits for the test to complete it.
FakeBrowser gFakeBrowser;

namespace {

void Record(const std::wstring& call) { gFakeBrowser.calls.push_back(call); }

}  // namespace

// Sets the state alone: no start is recorded and no start event runs, so `calls` and `starts` stay
// as they were.
void AttachFakeBrowser() { gShellState.browser = BrowserState::Running; }

void CompleteFakeStart() {
    OnBrowserCreated();
    OnBrowserStarted();
}

void BrowserStart(const BrowserStartOptions& options) {
    Record(L"Start");
    gFakeBrowser.starts.push_back(options);
}

void BrowserSetBounds(const Rect& bounds) {
    Record(L"SetBounds");
    gFakeBrowser.bounds.push_back(bounds);
}

void BrowserNavigate(const std::wstring& url, DocumentSource source) {
    Record(L"Navigate");
    gFakeBrowser.navigations.push_back(url);
    gFakeBrowser.documentSources.push_back(source);
}

void BrowserStopLoading() { Record(L"StopLoading"); }

// Not recorded, so asking leaves the order in `calls` undisturbed.
BrowserStartStep BrowserStartWaitingStep() { return gFakeBrowser.waitingStep; }

// As the backends do: the dialog goes, and the core hears it.
void BrowserDismissScriptDialog() {
    Record(L"DismissScriptDialog");
    OnScriptDialogClosed();
}

void BrowserShowMarkup(const std::wstring& markup) {
    Record(L"ShowMarkup");
    // Shares the list with real navigations but adds no document source. After navigate, markup,
    // navigate there are three navigations and two sources, and the last navigation's source is at
    // index 1.
    gFakeBrowser.navigations.push_back(L"markup:" + markup);
}

void BrowserSetVisible(BrowserVisibility visibility) {
    Record(visibility == BrowserVisibility::Hidden ? L"SetVisible Hidden" : L"SetVisible Visible");
    gFakeBrowser.visibility = visibility;
}

void BrowserFocus() {
    Record(L"Focus");
    ++gFakeBrowser.focusRequests;
}

void BrowserNotifyWindowMoved() {
    Record(L"NotifyWindowMoved");
    ++gFakeBrowser.moveNotices;
}

void BrowserLeavePageFullscreen() { Record(L"LeavePageFullscreen"); }

void BrowserRefusePageMessagesFor(int milliseconds) { gFakeBrowser.pageMessageRefusals.push_back(milliseconds); }

void BrowserClose() { Record(L"Close"); }

bool BrowserShutDown() {
    Record(L"ShutDown");
    // True means there are processes still to wait for, which is the default;
    // `isShutdownImmediate` turns it to false.
    return !gFakeBrowser.isShutdownImmediate;
}

void BrowserEndProcesses() { Record(L"EndProcesses"); }

void BrowserEndPageProcess() { Record(L"EndPageProcess"); }

bool BrowserAwaitPageStorage() {
    Record(L"AwaitPageStorage");
    return gFakeBrowser.isStorageAwaited;
}

bool BrowserUnloadPage() {
    Record(L"UnloadPage");
    return !gFakeBrowser.isUnloadRefused;
}

void TryServerConnection(const std::wstring& host, int port, int timeoutMs) {
    // Kept out of `calls`. The outcome may not come from within this call, so nothing is reported
    // here.
    gFakeBrowser.connectionTries.push_back(host + L" " + std::to_wstring(port) + L" " + std::to_wstring(timeoutMs));
}

void OpenInDefaultBrowser(const std::wstring& url) {
    Record(L"OpenInDefaultBrowser");
    gFakeBrowser.externalOpens.push_back(url);
    // Runs inside the call, so the core's handler finds the URL already recorded, and the caller
    // must have its own state ready before it asks.
    OnDefaultBrowserLaunched(gFakeBrowser.isLaunchFailing ? LaunchResult::Failed : LaunchResult::Launched);
}
