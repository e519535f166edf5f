// What the core asks of the browser control: the down-calls. Each backend defines all of them over a state object of
// its own that owns the control's handles; tests/fakes/fake_browser.cpp records them. What the control reports back
// is in platform/events.h.
//   browser/control_webview2.cpp   (Windows) every call; BrowserNotifyWindowMoved tells the control of the move;
//                                  BrowserRefusePageMessagesFor does nothing (the host's handler is the earliest
//                                  place WebView2 lets a message be refused)
//   browser/control_webkitgtk.cpp  (Linux) every call; BrowserNotifyWindowMoved does nothing (WebKitGTK places
//                                  its pop-ups from the toplevel window itself); BrowserRefusePageMessagesFor tells
//                                  the bridge's script world, which then drops the page's messages itself
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/rect.h"
#include "base/rendering_mode.h"
#include "platform/events.h"

// An opaque colour, 8 bits a channel.
struct BrowserColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct BrowserStartOptions {
    std::wstring profileFolder;     // website data of the player; empty when the data folder is unknown
    std::wstring documentScript;    // runs in every document, frames included, before the page's own scripts
    // Runs in every top-level document before the page's own scripts, after documentScript. WebView2 runs its scripts
    // in frames too.
    std::wstring pageScript;
    BrowserColor backgroundColor;   // what the control paints where the page has painted nothing yet
    // A page message longer than this (UTF-16 code units of its JSON text) is refused by AdmitPageMessage; a backend
    // may also apply the bound earlier, where the engine allows, and report such drops with OnWebMessagesDropped.
    std::size_t maxPageMessageLength = 0;
    // The page process's memory limit in MiB, past which the engine ends it (reported as OnProcessFailed); 0 for
    // the engine's own default.
    std::int32_t memoryLimitMiB = 0;
    // Software: the engine is told never to composite on the GPU (browser/rendering.h). WebView2 ignores it.
    RenderingMode rendering = RenderingMode::EngineDecides;
    // The caption of the page's script dialogs, which the host draws in boxes of its own: the game's title.
    std::wstring dialogCaption;
    // A backend that gathers the page's messages before they cross to the host (WebKitGTK's bridge) lets them cross
    // at most once in this many milliseconds.
    int pageMessageCrossingMs = 0;
};

// The body of a function whose promise settles once the page is hidden and its saves are in; null where the
// document has no page script (markup of the host's, a page that never ran it). No quotation mark or backslash:
// the backends put it in their engine's call as it is.
inline constexpr wchar_t kPageStorageSettledFunctionBody[] =
    L"const settled = window[Symbol.for('kavri.storageSettled')]; return settled ? settled() : null;";

// The question the host asks for a page's beforeunload (the engine gives no text of the page's for it;
// browser/script_dialogs.cpp).
extern const wchar_t kLeavePageQuestion[];

// The blank document that replaces the page when the window closes: its navigation lets the page unload.
inline constexpr wchar_t kBlankPageUrl[] = L"about:blank";

// Where a navigation's top document may come from. Its own parts (images, scripts) always follow the page's
// cache rules.
enum class DocumentSource {
    CacheAllowed,  // as the engine sees fit
    Network,       // asked of the server again: a cached answer (a permanent redirect among them) is not used
};

// Whether the page is on screen. A hidden page is told so (document.visibilityState is "hidden") and may throttle
// its timers, animation and sound; its place in the window is kept.
enum class BrowserVisibility { Hidden, Visible };

// Brings a control up in the main window. It reports exactly once: OnBrowserCreated and then OnBrowserStarted, or
// OnBrowserStartFailed with what failed; either may come before this call returns. A stage that completes once
// MayBrowserStartContinue says no goes no further.
void BrowserStart(const BrowserStartOptions& options);
// The stage of the start the control waits on now, as OnBrowserStartFailed would name its failure; asked when the
// core's bound on the start has passed.
struct BrowserStartStep {
    BrowserStartFailure failure = BrowserStartFailure::EngineFailed;
    std::wstring step;
};
BrowserStartStep BrowserStartWaitingStep();
void BrowserNavigate(const std::wstring& url, DocumentSource source = DocumentSource::CacheAllowed);
// Stops the top document's load under way, as a browser's stop button does; its end is reported as any other.
void BrowserStopLoading();
// Shows a whole page of markup as the current document.
void BrowserShowMarkup(const std::wstring& markup);
// The page's rectangle in the main window's client area.
void BrowserSetBounds(const Rect& bounds);
void BrowserSetVisible(BrowserVisibility visibility);
// Gives the page the keyboard focus, as a program does (no tab order): keys go to the page without a click.
void BrowserFocus();
// The main window moved on the screen: pop-ups of the page (drop-downs, input method windows) and the page's idea
// of its screen position follow it.
void BrowserNotifyWindowMoved();
// Takes the page's own full-screen element out of full screen (the player left the client's full screen).
void BrowserLeavePageFullscreen();
// The page's messages are refused for the next `milliseconds` (the rest of the budget's window): a backend whose
// engine can drop them before they reach the host does so, and reports them with OnWebMessagesDropped; the core
// refuses any that still arrive. Told with every message the core refuses for the budget.
void BrowserRefusePageMessagesFor(int milliseconds);
// The window is closing while the player is asked a page's dialog (OnScriptDialogOpening answered AskPlayer): the
// dialog goes as if cancelled (an alert as if acknowledged), box and all, and the page's script goes on;
// OnScriptDialogClosed comes once it has gone.
void BrowserDismissScriptDialog();
// Closes the control and lets go of everything it held; nothing is reported afterwards.
void BrowserClose();
// Closes the control as BrowserClose does, and lets the engine end in its own orderly way: what the page wrote to
// its storage (local storage, IndexedDB, the Cache API, cookies) is written to disk first. Reports OnBrowserShutDown
// once the engine's processes have ended; false when there is nothing to wait for (nothing will be reported).
bool BrowserShutDown();
// The shutdown's bound has passed: ends whatever of the engine still runs, so that nothing of the program's own
// outlives it.
void BrowserEndProcesses();
// The page has stopped answering for good: ends the process that runs it, where the engine has a way to
// (WebKitGTK), without a report of the process's end. The failure page the core shows next comes up in a new one.
void BrowserEndPageProcess();
// The main window is closing and the page is hidden: asks the page when the saves it has begun (its
// visibilitychange handlers' among them) have finished, through the page script's promise
// (kPageStorageSettledFunctionBody above), and reports OnPageStorageSettled once it settles.
// False when the control cannot ask: nothing will be reported.
bool BrowserAwaitPageStorage();
// The main window is closing: lets the hidden page unload (pagehide, beforeunload answered without any prompt,
// unload) by navigating to kBlankPageUrl (browser/navigation_tracker.h), whose navigation is reported as any other.
// False when the page cannot be let go: nothing will be reported.
bool BrowserUnloadPage();
