// Test double, built only for the Wine tests: a stand-in for WebView2Loader.dll. It implements the SDK's own
// interfaces (environment, controller, web view, settings and the event arguments) as far as a host uses them,
// records every call the host makes to webview2_double.record beside the DLL, and raises the events that a test
// appends to webview2_double.commands. Like the real control it answers asynchronously, on the thread that asked,
// through that thread's message loop. It loads no page: "shows" lines say what a player would be looking at.
//
// Commands, one a line (UTF-8):
//   set NAME VALUE          loader-result, environment-result, environment-null, controller-call-result,
//                           controller-result, controller-null, settings3, controller2 (0: a runtime without
//                           ICoreWebView2Controller2), auto-complete, cancelled-status,
//                           fail-next (the next navigation that starts fails with this web error status),
//                           redirect-next (URI[ URI...]: the server answers the next navigation of a URL that
//                           starts with redirects through these URIs, one after the other: as documented, each
//                           raises NavigationStarting again, with the navigation's id, IsRedirected TRUE and the
//                           new URI; one the host cancels completes as cancelled, with nothing shown; after the
//                           last the navigation goes on at that URI),
//                           http-next (the server answers the next navigation that starts with this HTTP status;
//                           each http-next queues one more answer, for the navigations after it, in order: as the
//                           documentation says, a 4xx answer completes with IsSuccess FALSE, web error status 0; any
//                           other with IsSuccess TRUE; HttpStatusCode carries it either way, and the runtime shows
//                           the server's body as the page, ContentLoading's IsErrorPage FALSE),
//                           http-body (empty: the last queued answer has no body. Chromium then shows its own error
//                           page instead of a blank one: IsSuccess FALSE, web error status 0 (the runtime has no
//                           status of its own for it), HttpStatusCode still the answer's, ContentLoading's
//                           IsErrorPage TRUE),
//                           http-retry-after (VALUE, the rest of the line: the last queued answer's Retry-After
//                           header, which WebResourceResponseReceived shows with the document's response),
//                           page-unload (how the showing page takes a navigation away from it, below),
//                           environment-delay-ms / controller-delay-ms (the completion comes this much later, still
//                           through the message loop, so it may meet a window that has closed meanwhile; "never":
//                           it never comes, as runtimes are reported to do, and the handler stays held),
//                           script-hops (how many turns of the message loop AddScriptToExecuteOnDocumentCreated
//                           takes before the script is ready; 3 unless told), script-never-completes (1: its
//                           completion never comes, and the handler stays held),
//                           environment5 (0: a runtime without ICoreWebView2Environment5, so no BrowserProcessExited),
//                           browser-exit-delay (MS, or "never": how long the browser processes run on once the
//                           environment's last controller is closed; 250 unless told),
//                           cached-redirect (FROM TO: the runtime's HTTP cache holds a permanent redirect of FROM to
//                           TO, as an earlier visit leaves it; see below),
//                           hidden-save-ms (MS: each document, when it is hidden, begins an IndexedDB save in its
//                           visibilitychange handler that commits MS later; see below)
//
// A document that unloads aborts its IndexedDB transactions that have not committed, as the IndexedDB standard has
// it and Chromium does: a save begun when the page was hidden and still under way when the next document replaces
// it is lost ("save ... lost"). The page script, if it counts the transactions (its text names
// kavri.storageSettled), offers a promise that settles once the page is hidden and none is left; the DevTools
// protocol's Runtime.evaluate with awaitPromise answers once it has settled (CallDevToolsProtocolMethod), and at
// once for a document without that script or for an expression that names no such promise.
//
// The HTTP cache: a navigation to a URL of a cached permanent redirect follows the redirect from the cache, as
// Chromium's cache does for a 301: NavigationStarting again (IsRedirected TRUE) at its target, and the server is never
// asked. A request that says "Cache-Control: no-cache" or "Pragma: no-cache" (NavigateWithWebResourceRequest with a
// request from ICoreWebView2Environment2::CreateWebResourceRequest, whose headers override the runtime's own, as
// documented) is sent to the server, whose answer replaces the cached one. Every request that reaches the server
// records "server asked for URI".
//
// ContentLoading, as documented: raised for the top document once its response is in and before any of its content
// loads (so after NavigationStarting and before NavigationCompleted), with the navigation's id and IsErrorPage TRUE
// for the runtime's own error page; never for a cancelled navigation.
//
// As documented, the browser processes outlive ICoreWebView2Controller::Close: they write the profile and release
// the user data folder, and only then does the environment raise BrowserProcessExited (kind normal), to every
// handler added with add_BrowserProcessExited.
//
// As documented, a script added with AddScriptToExecuteOnDocumentCreated is ready only once its completion has run:
// a document created before that does not get it ("document misses the page script"). A navigation the host starts
// (Navigate, NavigateToString) is user initiated, as the runtime counts WebView2 API calls; a page's link is too,
// a page's script navigation is not.
//
// A navigation the host starts while a page shows first runs that page's beforeunload, as the runtime does, and
// its completion runs the page's pagehide and unload before the new document shows. page-unload says how the page
// takes it: "normal" (the default: it lets go), "never" (its beforeunload never returns: the navigation never
// starts) or "confirm" (it asks the player to confirm leaving). A page asking to confirm raises ScriptDialogOpening
// only where the document was loaded with AreDefaultScriptDialogsEnabled off, as documented; otherwise the runtime's
// own dialog shows and the navigation waits for the player, who never answers here. put_IsVisible(FALSE) hides
// the showing page (its visibilitychange).
//   navigation-starting URI the page navigates itself (a link the player clicked): NavigationStarting, then its
//                           completion
//   script-navigation URI   the page's script navigates (location.href): IsUserInitiated FALSE
//   script-dialog KIND TEXT[|DEFAULT]   the page calls alert, confirm or prompt (KIND alert|confirm|prompt):
//                           ScriptDialogOpening where the document was loaded with AreDefaultScriptDialogsEnabled
//                           off, else the runtime's own dialog shows. A handler that takes the deferral holds the
//                           page's script until Complete; the page's answer is recorded ("page's KIND answered").
//                           As documented, the page's scripts are blocked meanwhile: a navigation away from the
//                           page completes, running its pagehide and unload, only once the deferral has completed.
//   script-dialog-lines KIND COUNT TEXT   as script-dialog, with a text of COUNT lines of TEXT (the event's Message
//                           is the page's whole text, as documented)
//   history-navigation URI  a step back or forward (mouse button, history.back()): NavigationKind BACK_OR_FORWARD
//   new-window URI          the page asks for a window: NewWindowRequested
//   complete success|failure STATUS   completes the oldest navigation under way (with auto-complete 0)
//   content-loading         the oldest navigation under way has its document's response (with auto-complete 0):
//                           ContentLoading now; its completion comes with "complete"
// Stop ends every navigation under way, as cancelled.
//   web-message-string TEXT / web-message-json JSON
//   web-message-long N      the page posts a string of N "x": its JSON (N + 2 characters) is handed over whole, as
//                           the runtime does (WebView2 tells no size first); the record names its length only
//   web-message-flood N LENGTH   the page posts N strings of LENGTH "x" in one go: N WebMessageReceived one
//                           right after the other, nothing between them (recorded as web-message-long is)
//   frame-web-message-string TEXT   a frame posts: WebView2 raises it on that frame's ICoreWebView2Frame only,
//                           never on the web view's WebMessageReceived
//   frame-navigation-starting URI   a frame navigates: FrameNavigationStarting (never NavigationStarting), and
//                           its completion is the frame's own, never NavigationCompleted
//   download-starting URI   the page starts a download: DownloadStarting (ICoreWebView2_4); unless the host
//                           cancels it, the control picks a file and saves it ("saves" lines)
//   fullscreen-element on|off       an element of the page enters or leaves full screen:
//                           ContainsFullScreenElementChanged (the control never resizes the host's window)
//   process-failed KIND     ProcessFailed; kind 0 (browser process exited) closes the controller for good
//   crash-host              the host process itself crashes: an access violation (a write to
//                           0xdead0000000) on its thread, inside its message loop
//   key KIND VK             AcceleratorKeyPressed
//   check-strings           records how many of the texts handed out the host has freed with CoTaskMemFree
//   mark TEXT               records "mark TEXT", so a test knows everything before it has run
//
// A failure code (loader-result, environment-result, controller-call-result, controller-result) is a number, or the
// name of a situation the runtime's documentation and its feedback tracker give a code for, answered with that code:
//   no-runtime              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): no runtime of the version asked for is installed
//   runtime-uninstalled     HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED): the runtime was uninstalled
//   data-folder-denied      E_ACCESSDENIED (= HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)): the user data folder cannot
//                           be created or written, no permission or another program (an antivirus) holds it
//                           (WebView2 feedback #1176, #1128, #2938)
//   disk-full               HRESULT_FROM_WIN32(ERROR_DISK_FULL): no room on the user data folder's disk, also when old
//                           runtime versions fill it (#2136, #2926, #3407)
//   data-folder-in-use      HRESULT_FROM_WIN32(ERROR_INVALID_STATE): the user data folder's browser runs with other
//                           environment options
//   out-of-memory           E_OUTOFMEMORY

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "webview2_stubs.h"

namespace {

// ---- record and texts ----

std::wstring gFolder;  // the DLL's own folder, with a trailing backslash

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::wstring Wide(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// One record line per fact: backslash, line breaks and tabs escaped so that a line is always one fact.
std::string Escape(const std::wstring& text) {
    std::string out;
    for (const char c : Utf8(text)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Text(LPCWSTR text) { return text ? "\"" + Escape(text) + "\"" : std::string("(null)"); }

std::string Hex(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

// Opened and closed per line, so a test reading the file sees each line as soon as it is written.
void Record(const std::string& line) {
    const HANDLE file = CreateFileW((gFolder + L"webview2_double.record").c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// ---- texts handed to the host, and whether it frees them ----

std::set<void*> gOutstanding;
int gHandedOut = 0;
int gFreed = 0;
bool gSpyRegistered = false;

// Sees every CoTaskMemFree of the process; counts those of texts this double handed out.
class FreeSpy final : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *object = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
        if (gOutstanding.erase(request) > 0) ++gFreed;
        return request;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

FreeSpy gFreeSpy;

// A property getter's answer: `value` through `out`, as the SDK's getters give it.
template <typename T, typename V>
HRESULT Give(T* out, V value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

HRESULT HandOut(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), bytes);
    gOutstanding.insert(copy);
    ++gHandedOut;
    *out = copy;
    return S_OK;
}

// ---- what the test asks for ----

struct Behaviour {
    HRESULT loaderResult = S_OK;
    HRESULT environmentResult = S_OK;
    bool environmentNull = false;
    HRESULT controllerCallResult = S_OK;
    HRESULT controllerResult = S_OK;
    bool controllerNull = false;
    bool settings3 = true;
    bool controller2 = true;
    bool autoComplete = true;
    int cancelledStatus = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    std::optional<int> failNext;
    std::string pageUnload = "normal";
    // The server's answers to the next navigations, in order.
    struct HttpAnswer {
        int status = 200;
        bool empty = false;
        std::optional<std::wstring> retryAfter = std::nullopt;
    };
    std::vector<HttpAnswer> httpNext;
    std::vector<std::wstring> redirectNext;
    int environmentDelayMs = 0;
    int controllerDelayMs = 0;
    bool scriptNeverCompletes = false;
    int scriptHops = 3;
    bool environment5 = true;
    std::optional<int> browserExitDelayMs = 250;  // none: the browser processes never exit
    // The HTTP cache's permanent redirects: from URL, to URL.
    std::vector<std::pair<std::wstring, std::wstring>> cachedRedirects;
    std::optional<int> hiddenSaveMs;
};

Behaviour gBehaviour;

// ---- the UI thread's queue: every answer and event goes through the message loop ----

constexpr UINT kRunTask = WM_APP + 0x3A1;
constexpr UINT kRunCommand = WM_APP + 0x3A2;
constexpr UINT_PTR kPollTimer = 1;
HWND gQueueWindow = nullptr;
std::deque<std::function<void()>> gTasks;
// The test's commands wait until everything the previous one set off has happened, so a record line written
// after a command ("mark", "check-strings") comes after all of its consequences.
std::deque<std::string> gCommands;
bool gCommandPosted = false;

void Post(std::function<void()> task) {
    gTasks.push_back(std::move(task));
    PostMessageW(gQueueWindow, kRunTask, 0, 0);
}

// A delay setting: milliseconds, or "never" (-1).
int DelayMs(const std::string& value) { return value == "never" ? -1 : std::atoi(value.c_str()); }

// `task` after `hops` more turns of the message loop.
void PostAfterHops(int hops, std::function<void()> task) {
    if (hops <= 0) {
        Post(std::move(task));
        return;
    }
    Post([hops, task = std::move(task)]() mutable { PostAfterHops(hops - 1, std::move(task)); });
}

// `task` once the tick count reaches `due`, through the message loop all the while: like a completion still on its
// way, it keeps the loop turning (a posted message is fetched before WM_QUIT).
void PostWhenDue(ULONGLONG due, std::function<void()> task) {
    Post([due, task = std::move(task)]() mutable {
        if (GetTickCount64() < due) {
            Sleep(5);
            PostWhenDue(due, std::move(task));
            return;
        }
        task();
    });
}

void PostAfterMs(int milliseconds, std::function<void()> task) {
    PostWhenDue(GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0), std::move(task));
}

// `task` after `milliseconds` on a timer, as something running outside the host's process does it: unlike
// PostAfterMs it keeps no message in the host's queue meanwhile, so the host's loop may end first.
constexpr UINT_PTR kFirstLaterTimer = 100;
UINT_PTR gNextLaterTimer = kFirstLaterTimer;
std::vector<std::pair<UINT_PTR, std::function<void()>>> gLaterTasks;

void RunLater(int milliseconds, std::function<void()> task) {
    const UINT_PTR id = gNextLaterTimer++;
    gLaterTasks.emplace_back(id, std::move(task));
    SetTimer(gQueueWindow, id, static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), nullptr);
}

void RunLaterTask(UINT_PTR id) {
    KillTimer(gQueueWindow, id);
    for (auto entry = gLaterTasks.begin(); entry != gLaterTasks.end(); ++entry) {
        if (entry->first != id) continue;
        Post(std::move(entry->second));
        gLaterTasks.erase(entry);
        return;
    }
}

void NextCommandWhenSettled() {
    if (gTasks.empty() && !gCommands.empty() && !gCommandPosted) {
        gCommandPosted = true;
        PostMessageW(gQueueWindow, kRunCommand, 0, 0);
    }
}

void PollCommands();
void RunCommand(const std::string& line);

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTask) {
        if (!gTasks.empty()) {
            std::function<void()> task = std::move(gTasks.front());
            gTasks.pop_front();
            task();
        }
        NextCommandWhenSettled();
        return 0;
    }
    if (message == kRunCommand) {
        gCommandPosted = false;
        if (gTasks.empty() && !gCommands.empty()) {
            const std::string line = gCommands.front();
            gCommands.pop_front();
            RunCommand(line);
        }
        NextCommandWhenSettled();
        return 0;
    }
    if (message == WM_TIMER && wParam == kPollTimer) {
        PollCommands();
        return 0;
    }
    if (message == WM_TIMER && wParam >= kFirstLaterTimer) {
        RunLaterTask(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void EnsureQueue() {
    if (gQueueWindow) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = QueueProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"WebView2DoubleQueue";
    RegisterClassW(&windowClass);
    gQueueWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
    SetTimer(gQueueWindow, kPollTimer, 20, nullptr);
}

// ---- the objects ----

// Counted object answering for IUnknown and the interfaces that Answers names.
template <typename Stub>
class Object : public Stub {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || Answers(riid)) {
            *object = static_cast<Stub*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Object() = default;
    virtual bool Answers(REFIID riid) = 0;

private:
    ULONG references_ = 1;
};

template <typename Handler>
struct Registration {
    EventRegistrationToken token;
    Handler* handler;
};

std::int64_t gNextToken = 1;

template <typename Handler>
HRESULT Register(std::vector<Registration<Handler>>& list, Handler* handler, EventRegistrationToken* token) {
    if (!handler) return E_INVALIDARG;
    handler->AddRef();
    EventRegistrationToken registered{gNextToken++};
    list.push_back({registered, handler});
    if (token) *token = registered;
    return S_OK;
}

template <typename Handler>
void ReleaseAll(std::vector<Registration<Handler>>& list) {
    for (auto& entry : list) entry.handler->Release();
    list.clear();
}

// Calls every handler of an event in registration order and records what each returned.
template <typename Handler, typename Sender, typename Args>
void Raise(const std::string& who, const std::vector<Registration<Handler>>& list, Sender* sender, Args* args,
           const std::function<std::string()>& outcome) {
    std::vector<Handler*> handlers;
    for (const auto& entry : list) {
        entry.handler->AddRef();
        handlers.push_back(entry.handler);
    }
    if (handlers.empty()) Record(who + " (no handler registered)");
    for (Handler* handler : handlers) {
        const HRESULT hr = handler->Invoke(sender, args);
        Record(who + " " + outcome() + " -> " + Hex(hr));
        handler->Release();
    }
}

// What is shared by a controller, its web view and its settings: whether the browser behind them is gone.
struct Session {
    int id = 0;
    bool closed = false;
};

constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

int gEnvironments = 0;
int gControllers = 0;
UINT64 gNextNavigationId = 1;

class Settings final : public Object<Stub_ICoreWebView2Settings3> {
public:
    Settings(std::shared_ptr<Session> session, bool offersSettings3)
        : session_(std::move(session)), offersSettings3_(offersSettings3) {}

    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override {
        return Give(value, contextMenus_);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
        return Put("put_AreDefaultContextMenusEnabled", contextMenus_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override { return Give(value, devTools_); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        return Put("put_AreDevToolsEnabled", devTools_, value);
    }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override { return Give(value, statusBar_); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
        return Put("put_IsStatusBarEnabled", statusBar_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override {
        return Give(value, defaultScriptDialogs_);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
        return Put("put_AreDefaultScriptDialogsEnabled", defaultScriptDialogs_, value);
    }
    bool defaultScriptDialogs() const { return defaultScriptDialogs_ != FALSE; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override { return Give(value, zoomControl_); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
        return Put("put_IsZoomControlEnabled", zoomControl_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override {
        return Give(value, acceleratorKeys_);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
        return Put("put_AreBrowserAcceleratorKeysEnabled", acceleratorKeys_, value);
    }

private:
    bool Answers(REFIID riid) override {
        if (IsEqualIID(riid, IID_ICoreWebView2Settings)) return true;
        const bool newer = IsEqualIID(riid, IID_ICoreWebView2Settings2) || IsEqualIID(riid, IID_ICoreWebView2Settings3);
        if (newer) {
            Record(Name() + " QueryInterface " +
                   (IsEqualIID(riid, IID_ICoreWebView2Settings3) ? "ICoreWebView2Settings3" : "ICoreWebView2Settings2") +
                   (offersSettings3_ ? " -> answered" : " -> E_NOINTERFACE"));
        }
        return newer && offersSettings3_;
    }
    std::string Name() const { return "settings#" + std::to_string(session_->id); }
    HRESULT Put(const char* what, BOOL& field, BOOL value) {
        if (session_->closed) {
            Record(Name() + " " + what + " " + std::to_string(value) + " -> refused: closed");
            return kClosed;
        }
        Record(Name() + " " + what + " " + std::to_string(value));
        field = value;
        return S_OK;
    }

    std::shared_ptr<Session> session_;
    bool offersSettings3_;
    BOOL contextMenus_ = TRUE;
    BOOL devTools_ = TRUE;
    BOOL statusBar_ = TRUE;
    BOOL acceleratorKeys_ = TRUE;
    BOOL defaultScriptDialogs_ = TRUE;
    BOOL zoomControl_ = TRUE;
};

class NavigationStartingArgs final : public Object<Stub_ICoreWebView2NavigationStartingEventArgs3> {
public:
    NavigationStartingArgs(std::wstring uri, UINT64 id, bool userInitiated, COREWEBVIEW2_NAVIGATION_KIND kind,
                           bool redirected = false)
        : uri_(std::move(uri)), id_(id), userInitiated_(userInitiated), kind_(kind), redirected_(redirected) {}
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) override {
        if (!value) return E_POINTER;
        *value = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return HandOut(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return Give(value, userInitiated_); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return Give(value, redirected_); }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return Give(cancel, cancel_); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return Give(id, id_); }
    bool cancelled() const { return cancel_ != FALSE; }

private:
    bool Answers(REFIID riid) override {
        return IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs) ||
               IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs2) ||
               IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs3);
    }
    std::wstring uri_;
    UINT64 id_;
    BOOL userInitiated_;
    COREWEBVIEW2_NAVIGATION_KIND kind_;
    BOOL redirected_;
    BOOL cancel_ = FALSE;
};

class NavigationCompletedArgs final : public Object<Stub_ICoreWebView2NavigationCompletedEventArgs2> {
public:
    NavigationCompletedArgs(UINT64 id, bool success, int status, int httpStatus)
        : id_(id), success_(success), status_(status), httpStatus_(httpStatus) {}
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override { return Give(value, httpStatus_); }
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return Give(value, success_ ? TRUE : FALSE); }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        return Give(value, status_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return Give(id, id_); }

private:
    bool Answers(REFIID riid) override {
        return IsEqualIID(riid, IID_ICoreWebView2NavigationCompletedEventArgs) ||
               IsEqualIID(riid, IID_ICoreWebView2NavigationCompletedEventArgs2);
    }
    UINT64 id_;
    bool success_;
    int status_;
    int httpStatus_;
};

class NewWindowArgs final : public Object<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return HandOut(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return Give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return Give(value, TRUE); }
    bool handled() const { return handled_ != FALSE; }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2NewWindowRequestedEventArgs); }
    std::wstring uri_;
    BOOL handled_ = FALSE;
};

class WebMessageArgs final : public Object<Stub_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return HandOut(source_, value); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override { return HandOut(json_, value); }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        if (!text_) return E_INVALIDARG;  // the page posted something other than a string
        Record("TryGetWebMessageAsString hands out " + std::to_string(text_->size()) + " characters");
        return HandOut(*text_, value);
    }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2WebMessageReceivedEventArgs); }
    std::wstring source_;
    std::wstring json_;
    std::optional<std::wstring> text_;
};

class ContentLoadingArgs final : public Object<Stub_ICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs(UINT64 id, bool errorPage) : id_(id), errorPage_(errorPage) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return Give(value, errorPage_ ? TRUE : FALSE); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return Give(value, id_); }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2ContentLoadingEventArgs); }
    UINT64 id_;
    bool errorPage_;
};

// A request's headers, in the order given; names compare without regard to case, as HTTP's do.
class HttpRequestHeaders final : public Object<Stub_ICoreWebView2HttpRequestHeaders> {
public:
    // "Name: value" lines separated by CRLF, as CreateWebResourceRequest takes them.
    explicit HttpRequestHeaders(const std::wstring& lines) {
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find(L"\r\n", start);
            if (end == std::wstring::npos) end = lines.size();
            const std::wstring line = lines.substr(start, end - start);
            const std::size_t colon = line.find(L':');
            if (colon != std::wstring::npos) {
                std::size_t value = colon + 1;
                while (value < line.size() && line[value] == L' ') ++value;
                headers_.emplace_back(line.substr(0, colon), line.substr(value));
            }
            start = end + 2;
        }
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        if (!name || !value) return E_POINTER;
        const auto found = Find(name);
        if (found == headers_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return HandOut(found->second, value);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        if (!name) return E_POINTER;
        return Give(contains, Find(name) != headers_.end() ? TRUE : FALSE);
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
        if (!name || !value) return E_INVALIDARG;
        const auto found = Find(name);
        if (found != headers_.end()) {
            found->second = value;
        } else {
            headers_.emplace_back(name, value);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
        if (!name) return E_INVALIDARG;
        const auto found = Find(name);
        if (found != headers_.end()) headers_.erase(found);
        return S_OK;
    }
    // Whether the request says not to answer it from the cache.
    bool SaysNoCache() {
        for (const auto& [name, value] : headers_) {
            const std::wstring lower = Lower(value);
            if ((Lower(name) == L"cache-control" && lower.find(L"no-cache") != std::wstring::npos) ||
                (Lower(name) == L"pragma" && lower == L"no-cache")) {
                return true;
            }
        }
        return false;
    }
    std::string Describe() const {
        std::string out;
        for (const auto& [name, value] : headers_) out += (out.empty() ? "" : "; ") + Utf8(name) + ": " + Utf8(value);
        return out;
    }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2HttpRequestHeaders); }
    static std::wstring Lower(std::wstring text) {
        for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
        return text;
    }
    std::vector<std::pair<std::wstring, std::wstring>>::iterator Find(const std::wstring& name) {
        for (auto entry = headers_.begin(); entry != headers_.end(); ++entry) {
            if (Lower(entry->first) == Lower(name)) return entry;
        }
        return headers_.end();
    }
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class WebResourceRequest final : public Object<Stub_ICoreWebView2WebResourceRequest> {
public:
    WebResourceRequest(std::wstring uri, std::wstring method, const std::wstring& headers)
        : uri_(std::move(uri)), method_(std::move(method)), headers_(new HttpRequestHeaders(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return HandOut(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
        if (!uri) return E_INVALIDARG;
        uri_ = uri;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return HandOut(method_, method); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
        if (!method) return E_INVALIDARG;
        method_ = method;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return Give(content, nullptr); }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        if (!headers) return E_POINTER;
        headers_->AddRef();
        *headers = headers_;
        return S_OK;
    }
    const std::wstring& uri() const { return uri_; }
    const std::wstring& method() const { return method_; }
    HttpRequestHeaders* headers() const { return headers_; }

private:
    ~WebResourceRequest() override { headers_->Release(); }
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2WebResourceRequest); }
    std::wstring uri_;
    std::wstring method_;
    HttpRequestHeaders* headers_;
};

// A response's headers: the request's reader, read-only as the runtime's response view hands them out.
class HttpResponseHeaders final : public Object<Stub_ICoreWebView2HttpResponseHeaders> {
public:
    explicit HttpResponseHeaders(const std::wstring& lines) : lines_(new HttpRequestHeaders(lines)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override { return lines_->GetHeader(name, value); }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override { return lines_->Contains(name, contains); }

private:
    ~HttpResponseHeaders() override { lines_->Release(); }
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2HttpResponseHeaders); }
    HttpRequestHeaders* lines_;
};

class ResponseView final : public Object<Stub_ICoreWebView2WebResourceResponseView> {
public:
    ResponseView(int status, HttpResponseHeaders* headers) : status_(status), headers_(headers) {}
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override { return Give(value, status_); }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        if (!headers) return E_POINTER;
        headers_->AddRef();
        *headers = headers_;
        return S_OK;
    }

private:
    ~ResponseView() override { headers_->Release(); }
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2WebResourceResponseView); }
    int status_;
    HttpResponseHeaders* headers_;
};

class ResponseReceivedArgs final : public Object<Stub_ICoreWebView2WebResourceResponseReceivedEventArgs> {
public:
    ResponseReceivedArgs(WebResourceRequest* request, ResponseView* response) : request_(request), response_(response) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        if (!request) return E_POINTER;
        request_->AddRef();
        *request = request_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponseView** response) override {
        if (!response) return E_POINTER;
        response_->AddRef();
        *response = response_;
        return S_OK;
    }

private:
    ~ResponseReceivedArgs() override {
        request_->Release();
        response_->Release();
    }
    bool Answers(REFIID riid) override {
        return IsEqualIID(riid, IID_ICoreWebView2WebResourceResponseReceivedEventArgs);
    }
    WebResourceRequest* request_;
    ResponseView* response_;
};

class ProcessFailedArgs final : public Object<Stub_ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(int kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        return Give(value, kind_);
    }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs); }
    int kind_;
};

class BrowserProcessExitedArgs final : public Object<Stub_ICoreWebView2BrowserProcessExitedEventArgs> {
public:
    explicit BrowserProcessExitedArgs(UINT32 processId) : processId_(processId) {}
    HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override {
        return Give(value, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL);
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override { return Give(value, processId_); }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2BrowserProcessExitedEventArgs); }
    UINT32 processId_;
};

class KeyArgs final : public Object<Stub_ICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
    KeyArgs(int kind, UINT virtualKey) : kind_(kind), virtualKey_(virtualKey) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
        return Give(value, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override { return Give(value, virtualKey_); }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
        return Give(value, (MapVirtualKeyW(virtualKey_, MAPVK_VK_TO_VSC) << 16) | 1);
    }
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override {
        const COREWEBVIEW2_PHYSICAL_KEY_STATUS status{1, MapVirtualKeyW(virtualKey_, MAPVK_VK_TO_VSC), FALSE, kind_ >= 2,
                                                      FALSE, FALSE};
        return Give(value, status);
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return Give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    bool handled() const { return handled_ != FALSE; }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2AcceleratorKeyPressedEventArgs); }
    int kind_;
    UINT virtualKey_;
    BOOL handled_ = FALSE;
};

class Deferral final : public Object<Stub_ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> onComplete) : onComplete_(std::move(onComplete)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (!onComplete_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // completed once only
        auto complete = std::move(onComplete_);
        onComplete_ = nullptr;
        complete();
        return S_OK;
    }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2Deferral); }
    std::function<void()> onComplete_;
};

class ScriptDialogArgs final : public Object<Stub_ICoreWebView2ScriptDialogOpeningEventArgs> {
public:
    ScriptDialogArgs(std::wstring uri, int kind, std::wstring message, std::wstring defaultText)
        : uri_(std::move(uri)), kind_(kind), message_(std::move(message)), defaultText_(std::move(defaultText)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return HandOut(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        if (!kind) return E_POINTER;
        *kind = static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(kind_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override { return HandOut(message_, message); }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override { return HandOut(defaultText_, text); }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override { return HandOut(resultText_, text); }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        resultText_ = text ? text : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        accepted_ = true;
        return S_OK;
    }
    // The page's script waits until the deferral completes; the answer is read then.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!deferral) return E_POINTER;
        AddRef();
        *deferral = new Deferral([this] {
            Answer();
            Release();
        });
        deferred_ = true;
        return S_OK;
    }
    // As documented: prompt returns ResultText when accepted, else null; confirm true only when accepted.
    void Answer() {
        if (onAnswered) onAnswered(accepted_, accepted_ ? resultText_ : std::wstring());
    }
    bool accepted() const { return accepted_; }
    bool deferred() const { return deferred_; }
    std::function<void(bool, const std::wstring&)> onAnswered;

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2ScriptDialogOpeningEventArgs); }
    std::wstring uri_;
    int kind_;
    std::wstring message_;
    std::wstring defaultText_;
    std::wstring resultText_;
    bool accepted_ = false;
    bool deferred_ = false;
};

class DownloadStartingArgs final : public Object<Stub_ICoreWebView2DownloadStartingEventArgs> {
public:
    explicit DownloadStartingArgs(std::wstring path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        if (!cancel) return E_POINTER;
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return HandOut(path_, path); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        if (!path) return E_INVALIDARG;
        path_ = path;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        if (!handled) return E_POINTER;
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    bool cancelled() const { return cancel_ != FALSE; }
    bool handled() const { return handled_ != FALSE; }
    const std::wstring& path() const { return path_; }

private:
    bool Answers(REFIID riid) override { return IsEqualIID(riid, IID_ICoreWebView2DownloadStartingEventArgs); }
    std::wstring path_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

class WebView;
WebView* gCurrentWebView = nullptr;  // the newest live web view, which the test's events go to

// The runtime's processes have windows of their own, which the session asks whether it may end as it asks the host's.
// As reported (WebView2 feedback #3700, #3620, #3574), they end at the question, whatever anyone answers, and a start
// while the session ends fails with ERROR_DLL_INIT_FAILED_LOGOFF ("the window station is shutting down"), until the
// session goes on.
bool gSessionEnding = false;
// 0x80070270, as #3574 reports it (ERROR_DLL_INIT_FAILED_LOGOFF, 624).
const HRESULT kSessionEndingRefusal = HRESULT_FROM_WIN32(624);

// ICoreWebView2_4 and the interfaces it continues, as every runtime since 1.0.902 offers them.
class WebView final : public Object<Stub_ICoreWebView2_4> {
public:
    explicit WebView(std::shared_ptr<Session> session)
        : session_(std::move(session)), settings_(new Settings(session_, gBehaviour.settings3)) {}

    // ---- calls from the host ----

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (!settings) return E_POINTER;
        *settings = nullptr;
        if (Refused("get_Settings")) return kClosed;
        Record(Name() + " get_Settings");
        settings_->AddRef();
        *settings = settings_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return HandOut(source_, uri); }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        if (Refused("AddScriptToExecuteOnDocumentCreated")) return kClosed;
        Record(Name() + " AddScriptToExecuteOnDocumentCreated handler=" + (handler ? "given" : "null") +
               " script=" + Text(javaScript));
        if (!javaScript) return E_INVALIDARG;
        // Applied asynchronously: ready for the documents created once the completion has come.
        if (handler) handler->AddRef();
        AddRef();
        const bool countsSaves = std::wstring(javaScript).find(L"kavri.storageSettled") != std::wstring::npos;
        auto ready = [this, handler, countsSaves] {
            if (!session_->closed) ++readyScripts_;
            if (!session_->closed && countsSaves) scriptCountsSaves_ = true;
            if (handler) {
                const HRESULT hr = handler->Invoke(S_OK, L"script-1");
                Record(Name() + " AddScriptToExecuteOnDocumentCreated completed -> " + Hex(hr));
                handler->Release();
            }
            Release();
        };
        if (gBehaviour.scriptNeverCompletes) {
            Record(Name() + " AddScriptToExecuteOnDocumentCreated completion never comes");
            return S_OK;  // the handler stays held
        }
        PostAfterHops(gBehaviour.scriptHops, ready);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (Refused("Navigate " + Text(uri))) return kClosed;
        Record(Name() + " Navigate " + Text(uri));
        if (!uri) return E_INVALIDARG;
        LeaveThenBegin(uri, std::nullopt);
        return S_OK;
    }
    // ICoreWebView2_2: a navigation with the host's own request; its headers override the runtime's, so one that
    // says no-cache is sent to the server even where the cache holds an answer.
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) override {
        if (Refused("NavigateWithWebResourceRequest")) return kClosed;
        if (!request) return E_INVALIDARG;
        // The host's requests come from CreateWebResourceRequest, whose objects are this double's.
        auto* ours = static_cast<WebResourceRequest*>(request);
        Record(Name() + " NavigateWithWebResourceRequest " + Text(ours->method().c_str()) + " " +
               Text(ours->uri().c_str()) + " headers=" + Text(Wide(ours->headers()->Describe()).c_str()));
        LeaveThenBegin(ours->uri(), std::nullopt, ours->headers()->SaysNoCache());
        return S_OK;
    }
    // As a browser's stop button: every navigation under way ends, reported as cancelled.
    HRESULT STDMETHODCALLTYPE Stop() override {
        if (Refused("Stop")) return kClosed;
        Record(Name() + " Stop");
        for (const Navigation& underWay : pending_) PostCompletion(underWay, false, gBehaviour.cancelledStatus, true);
        pending_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR markup) override {
        if (Refused("NavigateToString " + Text(markup))) return kClosed;
        Record(Name() + " NavigateToString " + Text(markup));
        if (!markup) return E_INVALIDARG;
        // The control reports a string navigation as a data: URI of the UTF-8 markup.
        LeaveThenBegin(DataUri(markup), std::wstring(markup));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return Add("add_NewWindowRequested", newWindow_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return Add("add_NavigationStarting", navigationStarting_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return Add("add_NavigationCompleted", navigationCompleted_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
        return Add("add_ContentLoading", contentLoading_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
        ICoreWebView2WebResourceResponseReceivedEventHandler* handler, EventRegistrationToken* token) override {
        return Add("add_WebResourceResponseReceived", responseReceived_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return Add("add_WebMessageReceived", webMessage_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return Add("add_ProcessFailed", processFailed_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
        return Add("add_ContainsFullScreenElementChanged", fullScreen_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
        if (!contains) return E_POINTER;
        *contains = containsFullScreenElement_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        return Add("add_DownloadStarting", downloadStarting_, handler, token);
    }
    // Runs nothing (the double has no page): the script is recorded, and the completion, if asked for, says null.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        if (Refused("ExecuteScript")) return kClosed;
        Record(Name() + " ExecuteScript handler=" + (handler ? "given" : "null") + " script=" + Text(javaScript));
        if (!javaScript) return E_INVALIDARG;
        if (handler) {
            handler->AddRef();
            AddRef();
            Post([this, handler] {
                handler->Invoke(S_OK, L"null");
                handler->Release();
                Release();
            });
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return Add("add_ScriptDialogOpening", scriptDialog_, handler, token);
    }

    // The controller hid or showed the page. Hidden, the page may begin its save (hidden-save-ms).
    void VisibilityChanged(bool visible) {
        visible_ = visible;
        if (!pageShowing_) return;
        Record(Name() + " page visibility " + (visible ? "visible" : "hidden") + " (visibilitychange)");
        if (visible || !gBehaviour.hiddenSaveMs) return;
        const int document = documentNumber_;
        const int save = ++savesBegun_;
        ++savesUnderWay_;
        Record(Name() + " page begins save " + std::to_string(save) + " in visibilitychange (IndexedDB)");
        AddRef();
        // The page's work runs in its own process: nothing of it waits in the host's queue.
        RunLater(*gBehaviour.hiddenSaveMs, [this, document, save] {
            if (document == documentNumber_ && !session_->closed) {
                Record(Name() + " page's save " + std::to_string(save) + " committed");
                --savesUnderWay_;
                SettleIfDone();
            }
            Release();
        });
    }

    // ICoreWebView2: the DevTools protocol. Runtime.evaluate with awaitPromise answers once the promise settles.
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR method, LPCWSTR parameters, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override {
        if (Refused("CallDevToolsProtocolMethod")) return kClosed;
        Record(Name() + " CallDevToolsProtocolMethod " + Text(method) + " " + Text(parameters));
        if (!method || !parameters) return E_INVALIDARG;
        const std::wstring asked = parameters;
        const bool awaitsSaves = std::wstring(method) == L"Runtime.evaluate" &&
                                 asked.find(L"\"awaitPromise\":true") != std::wstring::npos &&
                                 asked.find(L"kavri.storageSettled") != std::wstring::npos && documentCountsSaves_;
        if (handler) handler->AddRef();
        AddRef();
        if (awaitsSaves) {
            Record(Name() + " page's promise waits until the page is hidden and its saves are in");
            waitingAnswers_.push_back({documentNumber_, handler});
            Post([this] {
                SettleIfDone();
                Release();
            });
        } else {
            Post([this, handler] {
                if (handler) {
                    handler->Invoke(S_OK, L"{\"result\":{\"type\":\"object\",\"subtype\":\"null\",\"value\":null}}");
                    handler->Release();
                }
                Release();
            });
        }
        return S_OK;
    }
    // ---- events the test raises ----

    // Only the top document's messages reach WebMessageReceived; a frame's go to its ICoreWebView2Frame.
    void FramePosts(const std::wstring& text) {
        Record(Name() + " frame posts string=" + Text(text.c_str()) +
               ": not raised on the web view (a frame's messages go to its ICoreWebView2Frame)");
    }

    // A frame's navigation raises FrameNavigationStarting and FrameNavigationCompleted, which the host does not
    // register; the top document's navigation events never hear of it.
    void FrameNavigates(const std::wstring& uri) {
        Record(Name() + " frame navigates uri=" + Text(uri.c_str()) +
               ": FrameNavigationStarting (no handler registered), the frame loads it");
    }

    void PageDownloads(const std::wstring& uri) {
        if (Refused("event DownloadStarting")) return;
        const std::wstring path = L"C:\\users\\player\\Downloads\\" + uri.substr(uri.find_last_of(L'/') + 1);
        auto* args = new DownloadStartingArgs(path);
        Raise<ICoreWebView2DownloadStartingEventHandler>(
            Name() + " event DownloadStarting uri=" + Text(uri.c_str()), downloadStarting_,
            static_cast<ICoreWebView2*>(this), args, [args] { return "cancel=" + std::to_string(args->cancelled()); });
        if (args->cancelled()) {
            Record(Name() + " download cancelled: no file, no dialog");
        } else {
            Record(Name() + std::string(args->handled() ? "" : " shows the download dialog and") + " saves " +
                   Text(args->path().c_str()));
        }
        args->Release();
    }

    void FullScreenElement(bool contains) {
        if (Refused("event ContainsFullScreenElementChanged")) return;
        if ((containsFullScreenElement_ != FALSE) == contains) return;
        containsFullScreenElement_ = contains ? TRUE : FALSE;
        Raise<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            Name() + " event ContainsFullScreenElementChanged contains=" + std::to_string(contains), fullScreen_,
            static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr),
            [] { return std::string("delivered"); });
    }

    void PageNavigates(const std::wstring& uri, COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT,
                       bool userInitiated = true) {
        Begin(uri, std::nullopt, userInitiated, kind);
    }

    // alert, confirm or prompt from the page's script.
    void PageAsks(const std::string& kindName, const std::wstring& message, const std::wstring& defaultText) {
        if (Refused("event ScriptDialogOpening")) return;
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        if (kindName == "confirm") kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
        if (kindName == "prompt") kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
        if (documentDefaultDialogs_) {
            Show("the runtime's own " + kindName + " dialog " + Text(message.c_str()));
            return;
        }
        RaiseDialog(kind, kindName, message, defaultText);
    }

    void PageOpensWindow(const std::wstring& uri) {
        if (Refused("event NewWindowRequested")) return;
        auto* args = new NewWindowArgs(uri);
        Raise<ICoreWebView2NewWindowRequestedEventHandler>(Name() + " event NewWindowRequested uri=" + Text(uri.c_str()),
                                                           newWindow_, static_cast<ICoreWebView2*>(this), args,
                                                           [args] { return "handled=" + std::to_string(args->handled()); });
        if (!args->handled()) Record(Name() + " opens a window of its own for " + Text(uri.c_str()));
        args->Release();
    }

    void PagePosts(const std::wstring& json, const std::optional<std::wstring>& text) {
        if (Refused("event WebMessageReceived")) return;
        auto* args = new WebMessageArgs(source_, json, text);
        const bool isLong = json.size() > 1000;
        Raise<ICoreWebView2WebMessageReceivedEventHandler>(
            Name() + " event WebMessageReceived " +
                (isLong ? "json of " + std::to_string(json.size()) + " characters"
                        : "json=" + Text(json.c_str()) +
                              " string=" + (text ? Text(text->c_str()) : std::string("(none)"))),
            webMessage_, static_cast<ICoreWebView2*>(this), args, [] { return std::string("delivered"); });
        args->Release();
    }

    // The runtime keeps its objects alive while it raises an event, whatever the host lets go inside the handler.
    void ProcessFails(int kind) {
        if (Refused("event ProcessFailed")) return;
        AddRef();
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            // The control moves to the closed state: nothing it is asked afterwards is done.
            session_->closed = true;
            pending_.clear();
            Record(Name() + " browser process exited: the controller is closed");
        } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            pending_.clear();
            Show("error-page (render process exited)");
        }
        auto* args = new ProcessFailedArgs(kind);
        Raise<ICoreWebView2ProcessFailedEventHandler>(Name() + " event ProcessFailed kind=" + std::to_string(kind),
                                                      processFailed_, static_cast<ICoreWebView2*>(this), args,
                                                      [] { return std::string("delivered"); });
        args->Release();
        if (session_->closed) ReleaseHandlers();
        Release();
    }

    // The oldest navigation still under way has its document's response: ContentLoading, before its completion.
    void ContentArrives() {
        if (pending_.empty()) {
            Record(Name() + " content-loading: no navigation under way");
            return;
        }
        if (pending_.front().contentLoading) return;
        pending_.front().contentLoading = true;
        RaiseContentLoading(pending_.front().id, false);
    }

    // As documented for ICoreWebView2_2: every response the runtime receives, the document's among them, with its
    // request and its headers.
    void RaiseResponseReceived(const std::wstring& uri, int status, const std::optional<std::wstring>& retryAfter) {
        if (responseReceived_.empty() || Refused("event WebResourceResponseReceived")) return;
        std::wstring headers = L"Content-Type: text/html";
        if (retryAfter) headers += L"\r\nRetry-After: " + *retryAfter;
        auto* args = new ResponseReceivedArgs(new WebResourceRequest(uri, L"GET", L""),
                                              new ResponseView(status, new HttpResponseHeaders(headers)));
        AddRef();
        Raise<ICoreWebView2WebResourceResponseReceivedEventHandler>(
            Name() + " event WebResourceResponseReceived uri=" + Text(uri.c_str()) + " status=" +
                std::to_string(status) + (retryAfter ? " retry-after=" + Text(retryAfter->c_str()) : std::string()),
            responseReceived_, static_cast<ICoreWebView2*>(this), args, [] { return std::string("delivered"); });
        args->Release();
        Release();
    }

    void RaiseContentLoading(UINT64 id, bool errorPage) {
        if (Refused("event ContentLoading")) return;
        AddRef();
        auto* args = new ContentLoadingArgs(id, errorPage);
        Raise<ICoreWebView2ContentLoadingEventHandler>(
            Name() + " event ContentLoading id=" + std::to_string(id) + " isErrorPage=" + std::to_string(errorPage),
            contentLoading_, static_cast<ICoreWebView2*>(this), args, [] { return std::string("delivered"); });
        args->Release();
        Release();
    }

    // Completes the oldest navigation still under way, as the test says.
    void CompleteOldest(bool success, int status) {
        if (pending_.empty()) {
            Record(Name() + " complete: no navigation under way");
            return;
        }
        const Navigation navigation = pending_.front();
        Complete(navigation, success, status, false);
    }

    // The promise the host awaits settles once the document is hidden and none of its saves is under way; a document
    // that has gone answers with the protocol's error for a destroyed context.
    void SettleIfDone() {
        for (auto answer = waitingAnswers_.begin(); answer != waitingAnswers_.end();) {
            const bool gone = answer->document != documentNumber_;
            if (!gone && (visible_ || savesUnderWay_ > 0)) {
                ++answer;
                continue;
            }
            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler = answer->handler;
            answer = waitingAnswers_.erase(answer);
            Record(Name() + (gone ? " page's promise ends with its document" : " page's promise settles"));
            if (!handler) continue;
            handler->Invoke(gone ? E_FAIL : S_OK, gone ? L"{\"error\":\"Execution context was destroyed.\"}"
                                                       : L"{\"result\":{\"type\":\"undefined\"}}");
            handler->Release();
        }
    }

    void ReleaseHandlers() {
        for (auto& answer : waitingAnswers_) {
            if (answer.handler) answer.handler->Release();
        }
        waitingAnswers_.clear();
        ReleaseAll(newWindow_);
        ReleaseAll(navigationStarting_);
        ReleaseAll(navigationCompleted_);
        ReleaseAll(contentLoading_);
        ReleaseAll(responseReceived_);
        ReleaseAll(webMessage_);
        ReleaseAll(processFailed_);
        ReleaseAll(scriptDialog_);
        ReleaseAll(fullScreen_);
        ReleaseAll(downloadStarting_);
    }

    std::string Name() const { return "webview#" + std::to_string(session_->id); }
    bool closed() const { return session_->closed; }

private:
    struct Navigation {
        UINT64 id = 0;
        std::wstring uri;
        std::optional<std::wstring> markup;
        COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
        int httpStatus = -1;  // the server's answer; -1: 200 for a page, 0 for markup
        bool emptyAnswer = false;  // the server's answer has no body
        std::optional<std::wstring> retryAfter = std::nullopt;  // the answer's Retry-After header
        bool noCache = false;        // the request says no-cache: the server is asked whatever the cache holds
        bool contentLoading = false;  // ContentLoading has been raised for it
    };

    ~WebView() override {
        ReleaseHandlers();
        settings_->Release();
        if (gCurrentWebView == this) gCurrentWebView = nullptr;
        Record(Name() + " released");
    }

    bool Answers(REFIID riid) override {
        return IsEqualIID(riid, IID_ICoreWebView2) || IsEqualIID(riid, IID_ICoreWebView2_2) ||
               IsEqualIID(riid, IID_ICoreWebView2_3) || IsEqualIID(riid, IID_ICoreWebView2_4);
    }

    bool Refused(const std::string& what) {
        if (!session_->closed) return false;
        Record(Name() + " " + what + " -> refused: closed");
        return true;
    }

    template <typename Handler>
    HRESULT Add(const char* what, std::vector<Registration<Handler>>& list, Handler* handler,
                EventRegistrationToken* token) {
        if (Refused(what)) return kClosed;
        const HRESULT hr = Register(list, handler, token);
        Record(Name() + " " + what + " -> " + Hex(hr));
        return hr;
    }

    static std::wstring DataUri(const std::wstring& markup) {
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string bytes = Utf8(markup);
        std::wstring out = L"data:text/html;charset=utf-8;base64,";
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                                   (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                                   (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
            out += static_cast<wchar_t>(digits[(value >> 18) & 63]);
            out += static_cast<wchar_t>(digits[(value >> 12) & 63]);
            out += i + 1 < bytes.size() ? static_cast<wchar_t>(digits[(value >> 6) & 63]) : L'=';
            out += i + 2 < bytes.size() ? static_cast<wchar_t>(digits[value & 63]) : L'=';
        }
        return out;
    }

    void Show(const std::string& what) { Record(Name() + " shows " + what); }

    // A host navigation away from a showing page: the page's beforeunload runs first, from the message loop.
    void LeaveThenBegin(const std::wstring& uri, std::optional<std::wstring> markup, bool noCache = false) {
        if (!pageShowing_) {
            Begin(uri, std::move(markup), true, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, noCache);
            return;
        }
        AddRef();
        Post([this, uri, markup, noCache] {
            if (PageLetsGo()) Begin(uri, markup, true, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, noCache);
            Release();
        });
    }

    // The showing page's beforeunload, as page-unload says; true when the navigation may go ahead.
    bool PageLetsGo() {
        if (session_->closed) return false;
        const std::string& how = gBehaviour.pageUnload;
        if (how == "never") {
            Record(Name() + " page runs beforeunload: it never returns");
            return false;
        }
        if (how != "confirm") {
            Record(Name() + " page runs beforeunload");
            return true;
        }
        Record(Name() + " page runs beforeunload: it asks to confirm leaving");
        if (documentDefaultDialogs_) {
            Show("beforeunload dialog (the runtime's own)");
            return false;
        }
        auto* args = new ScriptDialogArgs(source_, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, L"", L"");
        Raise<ICoreWebView2ScriptDialogOpeningEventHandler>(
            Name() + " event ScriptDialogOpening kind=beforeunload", scriptDialog_, static_cast<ICoreWebView2*>(this),
            args, [args] { return "accepted=" + std::to_string(args->accepted()); });
        // A deferred answer to leaving is not waited for here: the navigation then stays, as if not confirmed.
        const bool accepted = args->accepted() && !args->deferred();
        args->Release();
        if (!accepted) Record(Name() + " page stays: leaving was not confirmed");
        return accepted;
    }

    // ScriptDialogOpening, and the page's answer once the handler (or the deferral it took) is done.
    void RaiseDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& kindName, const std::wstring& message,
                     const std::wstring& defaultText) {
        AddRef();
        auto* args = new ScriptDialogArgs(source_, kind, message, defaultText);
        const std::string name = Name();
        auto holds = std::make_shared<bool>(false);
        args->onAnswered = [this, name, kindName, holds](bool accepted, const std::wstring& result) {
            Record(name + " page's " + kindName + " answered accepted=" + std::to_string(accepted) +
                   " result=" + Text(result.c_str()));
            if (!*holds) return;
            *holds = false;
            if (--dialogsHolding_ == 0) {
                auto held = std::move(heldByDialog_);
                heldByDialog_.clear();
                for (auto& go : held) go();
            }
            Release();
        };
        Raise<ICoreWebView2ScriptDialogOpeningEventHandler>(
            Name() + " event ScriptDialogOpening kind=" + kindName + " message=" + Text(message.c_str()),
            scriptDialog_, static_cast<ICoreWebView2*>(this), args,
            [args] { return std::string(args->deferred() ? "deferred" : "answered"); });
        if (args->deferred()) {
            Record(Name() + " page waits for its " + kindName + " (script held by the deferral)");
            *holds = true;
            ++dialogsHolding_;
            AddRef();
        } else {
            args->Answer();
        }
        args->Release();
        Release();
    }

    // NavigationStarting comes later, from the message loop, never from inside the host's own call.
    void Begin(const std::wstring& uri, std::optional<std::wstring> markup, bool userInitiated,
               COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, bool noCache = false) {
        Navigation navigation{gNextNavigationId++, uri, std::move(markup), kind};
        navigation.noCache = noCache;
        AddRef();
        Post([this, navigation, userInitiated] {
            Start(navigation, userInitiated);
            Release();
        });
    }

    void Start(const Navigation& starting, bool userInitiated) {
        if (session_->closed) return;
        Navigation navigation = starting;
        auto* args = new NavigationStartingArgs(navigation.uri, navigation.id, userInitiated, navigation.kind);
        const std::string kindText =
            navigation.kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD ? " kind=back-or-forward" : "";
        Raise<ICoreWebView2NavigationStartingEventHandler>(
            Name() + " event NavigationStarting id=" + std::to_string(navigation.id) + " uri=" +
                Text(navigation.uri.c_str()) + kindText,
            navigationStarting_, static_cast<ICoreWebView2*>(this), args,
            [args] { return "cancel=" + std::to_string(args->cancelled()); });
        const bool cancelled = args->cancelled();
        args->Release();
        if (cancelled) {
            PostCompletion(navigation, false, gBehaviour.cancelledStatus, true);
            return;
        }
        // A newer navigation replaces any still under way; those end as cancelled.
        for (const Navigation& older : pending_) PostCompletion(older, false, gBehaviour.cancelledStatus, true);
        pending_.clear();
        pending_.push_back(navigation);
        if (!gBehaviour.httpNext.empty() && !navigation.markup) {
            const Behaviour::HttpAnswer answer = gBehaviour.httpNext.front();
            gBehaviour.httpNext.erase(gBehaviour.httpNext.begin());
            navigation.httpStatus = answer.status;
            navigation.emptyAnswer = answer.empty;
            navigation.retryAfter = answer.retryAfter;
            pending_.back() = navigation;
        }
        if (!navigation.markup && AnsweredFromCache(navigation, userInitiated)) return;
        if (!navigation.markup) Record(Name() + " server asked for " + Text(navigation.uri.c_str()));
        if (!gBehaviour.redirectNext.empty() && !navigation.markup) {
            std::vector<std::wstring> hops = std::move(gBehaviour.redirectNext);
            gBehaviour.redirectNext.clear();
            PostRedirect(navigation, std::move(hops), 0, userInitiated);
            return;
        }
        Answered(navigation);
    }

    // A cached permanent redirect of the navigation's URL answers it, unless the request says no-cache: then the
    // server's answer replaces the cached one.
    bool AnsweredFromCache(const Navigation& navigation, bool userInitiated) {
        auto& cached = gBehaviour.cachedRedirects;
        auto entry = cached.begin();
        while (entry != cached.end() && entry->first != navigation.uri) ++entry;
        if (entry == cached.end()) return false;
        if (navigation.noCache) {
            Record(Name() + " cache passed over for " + Text(navigation.uri.c_str()) + ": the request says no-cache");
            cached.erase(entry);
            return false;
        }
        const std::wstring target = entry->second;
        Record(Name() + " cache answers " + Text(navigation.uri.c_str()) + " with its permanent redirect to " +
               Text(target.c_str()));
        PostRedirect(navigation, {target}, 0, userInitiated);
        return true;
    }

    // The server's redirect answer comes later, from the message loop: NavigationStarting again for the same
    // navigation, now at `hops[hop]`.
    void PostRedirect(const Navigation& navigation, std::vector<std::wstring> hops, std::size_t hop,
                      bool userInitiated) {
        AddRef();
        Post([this, navigation, hops, hop, userInitiated] {
            Redirect(navigation, hops, hop, userInitiated);
            Release();
        });
    }

    void Redirect(Navigation navigation, const std::vector<std::wstring>& hops, std::size_t hop, bool userInitiated) {
        if (session_->closed) return;
        auto underWay = pending_.begin();
        while (underWay != pending_.end() && underWay->id != navigation.id) ++underWay;
        if (underWay == pending_.end()) return;  // replaced by a newer navigation meanwhile
        navigation.uri = hops[hop];
        auto* args = new NavigationStartingArgs(navigation.uri, navigation.id, userInitiated, navigation.kind, true);
        Raise<ICoreWebView2NavigationStartingEventHandler>(
            Name() + " event NavigationStarting id=" + std::to_string(navigation.id) + " uri=" +
                Text(navigation.uri.c_str()) + " redirected",
            navigationStarting_, static_cast<ICoreWebView2*>(this), args,
            [args] { return "cancel=" + std::to_string(args->cancelled()); });
        const bool cancelled = args->cancelled();
        args->Release();
        underWay = pending_.begin();
        while (underWay != pending_.end() && underWay->id != navigation.id) ++underWay;
        if (underWay == pending_.end()) return;
        if (cancelled) {
            pending_.erase(underWay);
            PostCompletion(navigation, false, gBehaviour.cancelledStatus, true);
            return;
        }
        *underWay = navigation;
        Record(Name() + " server asked for " + Text(navigation.uri.c_str()));
        if (hop + 1 < hops.size()) {
            PostRedirect(navigation, hops, hop + 1, userInitiated);
            return;
        }
        Answered(navigation);
    }

    // The server's answer is in: the document's response is shown to WebResourceResponseReceived's handlers, and
    // with auto-complete the navigation ends as the test set it up.
    void Answered(const Navigation& navigation) {
        if (!navigation.markup) {
            RaiseResponseReceived(navigation.uri, navigation.httpStatus < 0 ? 200 : navigation.httpStatus,
                                  navigation.retryAfter);
        }
        if (gBehaviour.autoComplete) {
            if (navigation.httpStatus >= 400 && navigation.emptyAnswer) {
                PostCompletion(navigation, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false);
            } else if (navigation.httpStatus >= 400 && navigation.httpStatus < 500) {
                PostCompletion(navigation, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false);
            } else if (gBehaviour.failNext) {
                const int status = *gBehaviour.failNext;
                gBehaviour.failNext.reset();
                PostCompletion(navigation, false, status, false);
            } else {
                PostCompletion(navigation, true, 0, false);
            }
        }
    }

    void PostCompletion(const Navigation& navigation, bool success, int status, bool cancelled) {
        AddRef();
        Post([this, navigation, success, status, cancelled] {
            Complete(navigation, success, status, cancelled);
            Release();
        });
    }

    void Complete(const Navigation& navigation, bool success, int status, bool cancelled) {
        if (session_->closed) return;
        // The page's scripts are blocked by its open dialog: its pagehide and unload wait for the deferral.
        if (success && !cancelled && pageShowing_ && dialogsHolding_ > 0) {
            Record(Name() + " page's unload waits for its open dialog");
            heldByDialog_.push_back([this, navigation, success, status, cancelled] {
                Complete(navigation, success, status, cancelled);
            });
            return;
        }
        bool wasPending = false;
        bool contentLoading = false;
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->id == navigation.id) {
                contentLoading = it->contentLoading;
                pending_.erase(it);
                wasPending = true;
                break;
            }
        }
        // A navigation that was replaced completes once, as cancelled, and only if it was still under way.
        if (!cancelled && !wasPending) return;
        // The document (the page, the server's error page or the runtime's own) arrives before it completes.
        // An error answer's body is the server's page; the runtime puts its own error page in place of an empty one.
        const bool runtimeErrorPage =
            !success && (navigation.httpStatus < 400 || navigation.emptyAnswer);
        if (!cancelled && !contentLoading) RaiseContentLoading(navigation.id, runtimeErrorPage);
        if (session_->closed) return;
        // The server's body is the document for an error answer too, whatever IsSuccess says.
        const bool serverErrorPage = !cancelled && navigation.httpStatus >= 400 && !navigation.emptyAnswer;
        if (success || serverErrorPage) {
            if (pageShowing_) Record(Name() + " page runs pagehide and unload");
            if (pageShowing_ && savesUnderWay_ > 0) {
                Record(Name() + " page's " + std::to_string(savesUnderWay_) +
                       " save(s) under way aborted by the unload: lost");
            }
            savesUnderWay_ = 0;
            ++documentNumber_;
            documentCountsSaves_ = scriptCountsSaves_ && readyScripts_ > 0;
            SettleIfDone();
            pageShowing_ = true;
            // The runtime reads this setting as a document loads: it holds for the document from now on.
            documentDefaultDialogs_ = settings_->defaultScriptDialogs();
            Record(Name() + (readyScripts_ > 0 ? " document runs the page script"
                                                : " document misses the page script"));
            source_ = navigation.markup ? L"about:blank" : navigation.uri;
            if (serverErrorPage) {
                Show("server error page http=" + std::to_string(navigation.httpStatus));
            } else {
                Show(navigation.markup ? "markup " + Text(navigation.markup->c_str())
                                       : "url " + Text(navigation.uri.c_str()));
            }
        } else if (!cancelled) {
            Show("error-page status=" + std::to_string(status));
        }
        int httpStatus = navigation.httpStatus;
        if (httpStatus < 0) httpStatus = (success && !navigation.markup) ? 200 : 0;
        auto* args = new NavigationCompletedArgs(navigation.id, success, status, httpStatus);
        Raise<ICoreWebView2NavigationCompletedEventHandler>(
            Name() + " event NavigationCompleted id=" + std::to_string(navigation.id) +
                " success=" + std::to_string(success) + " status=" + std::to_string(status),
            navigationCompleted_, static_cast<ICoreWebView2*>(this), args, [] { return std::string("delivered"); });
        args->Release();
    }

    std::shared_ptr<Session> session_;
    Settings* settings_;
    std::wstring source_ = L"about:blank";
    std::vector<Navigation> pending_;
    std::vector<Registration<ICoreWebView2NewWindowRequestedEventHandler>> newWindow_;
    std::vector<Registration<ICoreWebView2NavigationStartingEventHandler>> navigationStarting_;
    std::vector<Registration<ICoreWebView2NavigationCompletedEventHandler>> navigationCompleted_;
    std::vector<Registration<ICoreWebView2ContentLoadingEventHandler>> contentLoading_;
    std::vector<Registration<ICoreWebView2WebResourceResponseReceivedEventHandler>> responseReceived_;
    std::vector<Registration<ICoreWebView2WebMessageReceivedEventHandler>> webMessage_;
    std::vector<Registration<ICoreWebView2ProcessFailedEventHandler>> processFailed_;
    std::vector<Registration<ICoreWebView2ScriptDialogOpeningEventHandler>> scriptDialog_;
    // A document is showing (its beforeunload and unload run when a navigation leaves it), and whether it was
    // loaded with the runtime's own script dialogs.
    bool pageShowing_ = false;
    bool documentDefaultDialogs_ = true;
    // Scripts added with AddScriptToExecuteOnDocumentCreated whose completion has come.
    int readyScripts_ = 0;
    // The page script counts the document's saves; the showing document runs it.
    bool scriptCountsSaves_ = false;
    bool documentCountsSaves_ = false;
    // The showing document (numbered as they come), whether it is visible, and its saves.
    int documentNumber_ = 0;
    bool visible_ = true;
    int savesBegun_ = 0;
    int savesUnderWay_ = 0;
    // Dialogs whose deferral the host holds, and the completions their blocked script holds back.
    int dialogsHolding_ = 0;
    std::vector<std::function<void()>> heldByDialog_;
    struct WaitingAnswer {
        int document;
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler;
    };
    std::vector<WaitingAnswer> waitingAnswers_;
    std::vector<Registration<ICoreWebView2ContainsFullScreenElementChangedEventHandler>> fullScreen_;
    std::vector<Registration<ICoreWebView2DownloadStartingEventHandler>> downloadStarting_;
    BOOL containsFullScreenElement_ = FALSE;
};

class Environment;

class Controller;
Controller* gCurrentController = nullptr;

class Controller final : public Object<Stub_ICoreWebView2Controller2> {
public:
    Controller(Environment* environment, HWND parent);

    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) override {
        if (!webView) return E_POINTER;
        *webView = nullptr;
        if (Refused("get_CoreWebView2")) return kClosed;
        Record(Name() + " get_CoreWebView2");
        webView_->AddRef();
        *webView = webView_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return Give(bounds, bounds_); }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        const std::string rect = std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
                                 std::to_string(bounds.right) + " " + std::to_string(bounds.bottom);
        if (Refused("put_Bounds " + rect)) return kClosed;
        bounds_ = bounds;
        Record(Name() + " put_Bounds " + rect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return Give(visible, visible_); }
    // A hidden control is not rendered, and its page is told so: document.visibilityState and visibilitychange.
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (Refused("put_IsVisible " + std::to_string(visible))) return kClosed;
        Record(Name() + " put_IsVisible " + std::to_string(visible));
        const BOOL wasVisible = visible_;
        visible_ = visible ? TRUE : FALSE;
        if (visible_ != wasVisible) {
            Record(Name() + " page visibilityState " + (visible_ ? "visible" : "hidden"));
            webView_->VisibilityChanged(visible_ != FALSE);
        }
        return S_OK;
    }
    // The page's document takes the keyboard focus; the reason says from where (0: the program, 1 and 2: tabbing).
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        if (Refused("MoveFocus reason=" + std::to_string(static_cast<int>(reason)))) return kClosed;
        Record(Name() + " MoveFocus reason=" + std::to_string(static_cast<int>(reason)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        if (Refused("NotifyParentWindowPositionChanged")) return kClosed;
        RECT screen{};
        GetWindowRect(parent_, &screen);
        Record(Name() + " NotifyParentWindowPositionChanged parent at " + std::to_string(screen.left) + " " +
               std::to_string(screen.top));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
        return Give(value, background_);
    }
    // What shows where the page has painted nothing yet (before its first frame): white unless told.
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
        const std::string color = "A=" + std::to_string(value.A) + " R=" + std::to_string(value.R) +
                                  " G=" + std::to_string(value.G) + " B=" + std::to_string(value.B);
        if (Refused("put_DefaultBackgroundColor " + color)) return kClosed;
        Record(Name() + " put_DefaultBackgroundColor " + color);
        background_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return Give(parent, parent_); }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        if (Refused("add_AcceleratorKeyPressed")) return kClosed;
        const HRESULT hr = Register(keys_, handler, token);
        Record(Name() + " add_AcceleratorKeyPressed -> " + Hex(hr));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Close() override;

    void KeyPressed(int kind, UINT virtualKey) {
        if (Refused("event AcceleratorKeyPressed")) return;
        auto* args = new KeyArgs(kind, virtualKey);
        Raise<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            Name() + " event AcceleratorKeyPressed kind=" + std::to_string(kind) + " vk=" + std::to_string(virtualKey),
            keys_, static_cast<ICoreWebView2Controller*>(this), args,
            [args] { return "handled=" + std::to_string(args->handled()); });
        if (!args->handled()) {
            Record(Name() + " key goes to the page kind=" + std::to_string(kind) + " vk=" + std::to_string(virtualKey));
        }
        args->Release();
    }

    std::string Name() const { return "controller#" + std::to_string(session_->id); }

private:
    ~Controller() override;

    bool Answers(REFIID riid) override {
        if (IsEqualIID(riid, IID_ICoreWebView2Controller)) return true;
        if (!IsEqualIID(riid, IID_ICoreWebView2Controller2)) return false;
        Record(Name() + " QueryInterface ICoreWebView2Controller2" +
               (offersController2_ ? " -> answered" : " -> E_NOINTERFACE"));
        return offersController2_;
    }

    bool Refused(const std::string& what) {
        if (!session_->closed) return false;
        Record(Name() + " " + what + " -> refused: closed");
        return true;
    }

    std::shared_ptr<Session> session_;
    Environment* environment_;
    bool hasClosed_ = false;  // Close has been called: the environment counts it once
    HWND parent_;
    bool offersController2_;
    BOOL visible_ = TRUE;
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
    WebView* webView_ = nullptr;
    RECT bounds_{};
    std::vector<Registration<ICoreWebView2AcceleratorKeyPressedEventHandler>> keys_;
};

class Environment final : public Object<Stub_ICoreWebView2Environment5> {
public:
    Environment() : id_(++gEnvironments), offersEnvironment5_(gBehaviour.environment5) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        wchar_t className[64] = L"";
        GetClassNameW(parent, className, 64);
        const HRESULT callResult = gSessionEnding ? kSessionEndingRefusal : gBehaviour.controllerCallResult;
        Record(Name() + " CreateCoreWebView2Controller parent=" + Escape(className) +
               (IsWindow(parent) ? "" : " (no such window)") +
               " handler=" + (handler ? "given" : "null") + " -> " + Hex(callResult));
        if (FAILED(callResult)) return callResult;
        if (!handler) return E_INVALIDARG;
        handler->AddRef();
        AddRef();
        if (gBehaviour.controllerDelayMs < 0) {
            Record(Name() + " controller completion never comes");
            return S_OK;  // the handler stays held
        }
        PostAfterMs(gBehaviour.controllerDelayMs, [this, handler, parent] {
            const HRESULT code = gBehaviour.controllerResult;
            Controller* controller = gBehaviour.controllerNull || FAILED(code) ? nullptr : new Controller(this, parent);
            const HRESULT hr = handler->Invoke(code, controller);
            Record(Name() + " controller completion code=" + Hex(code) +
                   (controller ? " controller=" + controller->Name() : std::string(" controller=(null)")) + " -> " +
                   Hex(hr));
            handler->Release();
            if (controller) controller->Release();  // the host holds what it keeps
            Release();
        });
        return S_OK;
    }
    // ICoreWebView2Environment2: a request for NavigateWithWebResourceRequest; headers are CRLF-separated lines.
    HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream*, LPCWSTR headers,
                                                       ICoreWebView2WebResourceRequest** request) override {
        if (!request) return E_POINTER;
        *request = nullptr;
        if (!uri || !method) return E_INVALIDARG;
        Record(Name() + " CreateWebResourceRequest " + Text(method) + " " + Text(uri));
        *request = new WebResourceRequest(uri, method, headers ? headers : L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return HandOut(L"142.0.3595.46 (test double)", version);
    }

    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        const HRESULT hr = Register(browserExited_, handler, token);
        Record(Name() + " add_BrowserProcessExited -> " + Hex(hr));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
        for (auto entry = browserExited_.begin(); entry != browserExited_.end(); ++entry) {
            if (entry->token.value != token.value) continue;
            entry->handler->Release();
            browserExited_.erase(entry);
            Record(Name() + " remove_BrowserProcessExited");
            return S_OK;
        }
        Record(Name() + " remove_BrowserProcessExited (no such handler)");
        return E_INVALIDARG;
    }

    void ControllerOpened() { ++openControllers_; }
    // The last controller closed: the browser processes finish their writes, release the user data folder and exit,
    // as browser-exit-delay says.
    void ControllerClosed() {
        if (--openControllers_ > 0) return;
        if (!gBehaviour.browserExitDelayMs) {
            Record(Name() + " browser processes run on after the last Close and never exit");
            return;
        }
        Record(Name() + " browser processes run on after the last Close for " +
               std::to_string(*gBehaviour.browserExitDelayMs) + " ms");
        AddRef();
        // The browser processes are not the host's: their exit keeps nothing in the host's queue meanwhile.
        RunLater(*gBehaviour.browserExitDelayMs, [this] {
            BrowserProcessesExit();
            Release();
        });
    }

    std::string Name() const { return "environment#" + std::to_string(id_); }

private:
    ~Environment() override {
        ReleaseAll(browserExited_);
        Record(Name() + " released");
    }
    bool Answers(REFIID riid) override {
        if (IsEqualIID(riid, IID_ICoreWebView2Environment)) return true;
        if (!IsEqualIID(riid, IID_ICoreWebView2Environment2) && !IsEqualIID(riid, IID_ICoreWebView2Environment3) &&
            !IsEqualIID(riid, IID_ICoreWebView2Environment4) && !IsEqualIID(riid, IID_ICoreWebView2Environment5)) {
            return false;
        }
        if (IsEqualIID(riid, IID_ICoreWebView2Environment5)) {
            Record(Name() + " QueryInterface ICoreWebView2Environment5" +
                   (offersEnvironment5_ ? " -> answered" : " -> E_NOINTERFACE"));
        }
        return offersEnvironment5_;
    }

    void BrowserProcessesExit() {
        Record(Name() + " browser processes exited: user data folder released");
        auto* args = new BrowserProcessExitedArgs(kBrowserProcessId);
        Raise<ICoreWebView2BrowserProcessExitedEventHandler>(
            Name() + " event BrowserProcessExited kind=" + std::to_string(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL) +
                " pid=" + std::to_string(kBrowserProcessId),
            browserExited_, static_cast<ICoreWebView2Environment*>(this), args, [] { return std::string("delivered"); });
        args->Release();
    }

    static constexpr UINT32 kBrowserProcessId = 4242;
    int id_;
    bool offersEnvironment5_;
    int openControllers_ = 0;
    std::vector<Registration<ICoreWebView2BrowserProcessExitedEventHandler>> browserExited_;
};

Controller::Controller(Environment* environment, HWND parent)
    : session_(std::make_shared<Session>()), environment_(environment), parent_(parent),
      offersController2_(gBehaviour.controller2) {
    session_->id = ++gControllers;
    environment_->AddRef();
    environment_->ControllerOpened();
    webView_ = new WebView(session_);
    gCurrentController = this;
    gCurrentWebView = webView_;
}

HRESULT STDMETHODCALLTYPE Controller::Close() {
    Record(Name() + " Close" + (session_->closed ? " (already closed)" : ""));
    session_->closed = true;
    ReleaseAll(keys_);
    webView_->ReleaseHandlers();
    if (!hasClosed_) {
        hasClosed_ = true;
        environment_->ControllerClosed();
    }
    return S_OK;
}

Controller::~Controller() {
    ReleaseAll(keys_);
    webView_->Release();
    environment_->Release();
    if (gCurrentController == this) gCurrentController = nullptr;
    Record(Name() + " released");
}

// ---- the command channel ----

// Where crash-host writes: an address nothing maps. Quirk (Wine): its process keeps the low megabyte above 64 KiB
// mapped (a write to 0xdead0 went through without a fault, measured under Wine 8), so the address lies far above.
constexpr std::uintptr_t kCrashAddress = 0xdead0000000;

LONGLONG gCommandOffset = 0;
std::string gPartialLine;

HRESULT ParseCode(const std::string& text) {
    static const std::pair<const char*, HRESULT> kSituations[] = {
        {"no-runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"runtime-uninstalled", HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)},
        {"data-folder-denied", E_ACCESSDENIED},
        {"disk-full", HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {"data-folder-in-use", HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
        {"out-of-memory", E_OUTOFMEMORY},
    };
    for (const auto& [name, code] : kSituations) {
        if (text == name) return code;
    }
    return static_cast<HRESULT>(std::strtoll(text.c_str(), nullptr, 0));
}

std::pair<std::string, std::string> SplitFirst(const std::string& line) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

// A string message as the control's JSON form gives it: a JSON string literal.
std::wstring JsonLiteral(const std::wstring& text) {
    std::wstring out = L"\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c == L'\n') {
            out += L"\\n";
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

void RunCommand(const std::string& line) {
    const auto [command, rest] = SplitFirst(line);
    if (command.empty() || command[0] == '#') return;
    Record("command " + line);
    if (command == "set") {
        const auto [name, value] = SplitFirst(rest);
        if (name == "loader-result") gBehaviour.loaderResult = ParseCode(value);
        else if (name == "environment-result") gBehaviour.environmentResult = ParseCode(value);
        else if (name == "environment-null") gBehaviour.environmentNull = value == "1";
        else if (name == "controller-call-result") gBehaviour.controllerCallResult = ParseCode(value);
        else if (name == "controller-result") gBehaviour.controllerResult = ParseCode(value);
        else if (name == "controller-null") gBehaviour.controllerNull = value == "1";
        else if (name == "settings3") gBehaviour.settings3 = value == "1";
        else if (name == "controller2") gBehaviour.controller2 = value == "1";
        else if (name == "auto-complete") gBehaviour.autoComplete = value == "1";
        else if (name == "cancelled-status") gBehaviour.cancelledStatus = static_cast<int>(ParseCode(value));
        else if (name == "fail-next") gBehaviour.failNext = static_cast<int>(ParseCode(value));
        else if (name == "page-unload") gBehaviour.pageUnload = value;
        else if (name == "http-next") gBehaviour.httpNext.push_back({static_cast<int>(ParseCode(value))});
        else if (name == "http-body" && !gBehaviour.httpNext.empty()) gBehaviour.httpNext.back().empty = value == "empty";
        else if (name == "http-retry-after" && !gBehaviour.httpNext.empty()) {
            gBehaviour.httpNext.back().retryAfter = Wide(value);
        }
        else if (name == "redirect-next") {
            gBehaviour.redirectNext.clear();
            for (std::string uris = value; !uris.empty();) {
                const auto [uri, more] = SplitFirst(uris);
                if (!uri.empty()) gBehaviour.redirectNext.push_back(Wide(uri));
                uris = more;
            }
        }
        else if (name == "environment-delay-ms") gBehaviour.environmentDelayMs = DelayMs(value);
        else if (name == "controller-delay-ms") gBehaviour.controllerDelayMs = DelayMs(value);
        else if (name == "script-never-completes") gBehaviour.scriptNeverCompletes = value == "1";
        else if (name == "script-hops") gBehaviour.scriptHops = std::atoi(value.c_str());
        else if (name == "environment5") gBehaviour.environment5 = value == "1";
        else if (name == "hidden-save-ms") gBehaviour.hiddenSaveMs = std::atoi(value.c_str());
        else if (name == "cached-redirect") {
            const auto [from, to] = SplitFirst(value);
            gBehaviour.cachedRedirects.emplace_back(Wide(from), Wide(to));
        }
        else if (name == "browser-exit-delay") {
            gBehaviour.browserExitDelayMs = value == "never" ? std::nullopt : std::optional<int>(std::atoi(value.c_str()));
        }
        else Record("unknown setting " + name);
        return;
    }
    if (command == "mark") {
        Record("mark " + rest);
        return;
    }
    if (command == "check-strings") {
        if (!gSpyRegistered) {
            Record("strings unchecked: no malloc spy");
            return;
        }
        Record("strings handed-out=" + std::to_string(gHandedOut) + " freed=" + std::to_string(gFreed) +
               " outstanding=" + std::to_string(gOutstanding.size()));
        return;
    }
    if (command == "key") {
        if (!gCurrentController) {
            Record("no controller for " + line);
            return;
        }
        const auto [kind, key] = SplitFirst(rest);
        gCurrentController->KeyPressed(std::atoi(kind.c_str()), static_cast<UINT>(std::strtoul(key.c_str(), nullptr, 0)));
        return;
    }
    WebView* webView = gCurrentWebView;
    if (!webView) {
        Record("no web view for " + line);
        return;
    }
    if (command == "navigation-starting") {
        webView->PageNavigates(Wide(rest));
    } else if (command == "script-navigation") {
        webView->PageNavigates(Wide(rest), COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, false);
    } else if (command == "script-dialog") {
        const auto [kind, text] = SplitFirst(rest);
        const std::size_t bar = text.find('|');
        webView->PageAsks(kind, Wide(text.substr(0, bar)),
                          bar == std::string::npos ? std::wstring() : Wide(text.substr(bar + 1)));
    } else if (command == "script-dialog-lines") {
        // A page's text of COUNT lines, each TEXT: the runtime hands the handler the whole message, however long.
        const auto [kind, countAndText] = SplitFirst(rest);
        const auto [count, text] = SplitFirst(countAndText);
        std::wstring message;
        const std::wstring line = Wide(text);
        const long lines = std::strtol(count.c_str(), nullptr, 10);
        for (long i = 0; i < lines; ++i) message += (i ? L"\n" : L"") + line;
        webView->PageAsks(kind, message, std::wstring());
    } else if (command == "history-navigation") {
        webView->PageNavigates(Wide(rest), COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD);
    } else if (command == "new-window") {
        webView->PageOpensWindow(Wide(rest));
    } else if (command == "web-message-string") {
        webView->PagePosts(JsonLiteral(Wide(rest)), Wide(rest));
    } else if (command == "web-message-long") {
        const std::wstring text(static_cast<std::size_t>(std::strtoul(rest.c_str(), nullptr, 10)), L'x');
        webView->PagePosts(L"\"" + text + L"\"", text);
    } else if (command == "web-message-flood") {
        const auto [count, length] = SplitFirst(rest);
        const std::wstring text(static_cast<std::size_t>(std::strtoul(length.c_str(), nullptr, 10)), L'x');
        for (unsigned long i = 0, n = std::strtoul(count.c_str(), nullptr, 10); i < n; ++i) {
            webView->PagePosts(L"\"" + text + L"\"", text);
        }
    } else if (command == "web-message-json") {
        webView->PagePosts(Wide(rest), std::nullopt);
    } else if (command == "frame-web-message-string") {
        webView->FramePosts(Wide(rest));
    } else if (command == "frame-navigation-starting") {
        webView->FrameNavigates(Wide(rest));
    } else if (command == "download-starting") {
        webView->PageDownloads(Wide(rest));
    } else if (command == "fullscreen-element") {
        webView->FullScreenElement(rest == "on");
    } else if (command == "crash-host") {
        // The host's own crash, as a fault in any code running on its thread would be: a write to kCrashAddress
        // from inside the host's message loop, with nothing of the double's catching it.
        Record("crashes the host");
        *reinterpret_cast<volatile int*>(kCrashAddress) = 1;
    } else if (command == "process-failed") {
        webView->ProcessFails(std::atoi(rest.c_str()));
    } else if (command == "content-loading") {
        webView->ContentArrives();
    } else if (command == "complete") {
        const auto [outcome, status] = SplitFirst(rest);
        webView->CompleteOldest(outcome == "success", std::atoi(status.c_str()));
    } else {
        Record("unknown command " + command);
    }
}

// New complete lines of the commands file, each run as its own task so they keep their order with the events.
void PollCommands() {
    const HANDLE file = CreateFileW((gFolder + L"webview2_double.commands").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER offset;
    offset.QuadPart = gCommandOffset;
    SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        gCommandOffset += read;
        gPartialLine.append(buffer, read);
    }
    CloseHandle(file);
    std::size_t newline;
    while ((newline = gPartialLine.find('\n')) != std::string::npos) {
        std::string line = gPartialLine.substr(0, newline);
        gPartialLine.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        gCommands.push_back(line);
    }
    NextCommandWhenSettled();
}

// Settings already in the file when the host first asks take effect at once: they say how the double answers.
void RunPendingSettingsNow() {
    PollCommands();
    while (!gCommands.empty() && gCommands.front().rfind("set ", 0) == 0) {
        RunCommand(gCommands.front());
        gCommands.pop_front();
    }
}

std::string OptionText(ICoreWebView2EnvironmentOptions* options, HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    const HRESULT hr = (options->*get)(&value);
    std::string text = FAILED(hr) ? "failed " + Hex(hr) : Text(value);
    CoTaskMemFree(value);
    return text;
}

}  // namespace

HRESULT DoubleNotImplemented(const char* method) {
    Record(std::string("NOT IMPLEMENTED ") + method);
    return E_NOTIMPL;
}

void RuntimeEndsWithTheSession() {
    Record("runtime processes end with the session's question (WM_QUERYENDSESSION)");
    gSessionEnding = true;
    if (gCurrentWebView) gCurrentWebView->ProcessFails(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) {
        RuntimeEndsWithTheSession();
        return TRUE;
    }
    if (message == WM_ENDSESSION) {
        if (!wParam && gSessionEnding) {
            gSessionEnding = false;
            Record("the session goes on: the runtime's processes may start again");
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A hidden top-level window of the host's thread stands for the runtime's processes' windows.
void EnsureRuntimeWindow() {
    static HWND window = nullptr;
    if (window) return;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &RuntimeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KavriWebView2DoubleRuntime";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    EnsureQueue();
    if (!gSpyRegistered) gSpyRegistered = SUCCEEDED(CoRegisterMallocSpy(&gFreeSpy));
    RunPendingSettingsNow();

    std::string line = "loader CreateCoreWebView2EnvironmentWithOptions browserExecutableFolder=" +
                       Text(browserExecutableFolder) + " userDataFolder=" + Text(userDataFolder);
    if (options) {
        BOOL singleSignOn = FALSE;
        options->get_AllowSingleSignOnUsingOSPrimaryAccount(&singleSignOn);
        line += " additionalBrowserArguments=" +
                OptionText(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments) +
                " language=" + OptionText(options, &ICoreWebView2EnvironmentOptions::get_Language) +
                " targetCompatibleBrowserVersion=" +
                OptionText(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion) +
                " allowSingleSignOnUsingOSPrimaryAccount=" + std::to_string(singleSignOn);
        ICoreWebView2EnvironmentOptions2* newer = nullptr;
        const HRESULT hr = options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2, reinterpret_cast<void**>(&newer));
        line += std::string(" options2=") + (SUCCEEDED(hr) ? "answered" : "E_NOINTERFACE");
        if (newer) newer->Release();
    } else {
        line += " options=(null)";
    }
    EnsureRuntimeWindow();
    const HRESULT loaderResult = gSessionEnding ? kSessionEndingRefusal : gBehaviour.loaderResult;
    line += " handler=" + std::string(handler ? "given" : "null") + " -> " + Hex(loaderResult);
    Record(line);
    if (FAILED(loaderResult)) return loaderResult;
    if (!handler) return E_INVALIDARG;

    handler->AddRef();
    if (gBehaviour.environmentDelayMs < 0) {
        Record("loader environment completion never comes");
        return S_OK;  // the handler stays held
    }
    PostAfterMs(gBehaviour.environmentDelayMs, [handler] {
        const HRESULT code = gBehaviour.environmentResult;
        Environment* environment = gBehaviour.environmentNull || FAILED(code) ? nullptr : new Environment();
        const std::string name = environment ? environment->Name() : "(null)";
        const HRESULT hr = handler->Invoke(code, environment);
        Record("loader environment completion code=" + Hex(code) + " environment=" + name + " -> " + Hex(hr));
        handler->Release();
        if (environment) environment->Release();
    });
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(instance, path, MAX_PATH);
        gFolder = path;
        gFolder.erase(gFolder.find_last_of(L"\\/") + 1);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
