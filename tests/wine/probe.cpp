// Test-only helper: reports, as one line of JSON, how the client's main window looks to Windows programs
// (client and outer rectangles, style, minimised, foreground, title, its monitor) and any message box it owns.
// Runs in the same Wine prefix as the client under test; it only reads, never changes a window.
// "probe load NAME" instead loads a DLL by bare name, through the search path, to show where a name leads.
// "probe close" posts the window WM_CLOSE, as the task bar's Close does, behind whatever is queued already.
// "probe frame DPI" prints the main window's frame at DPI (AdjustWindowRectExForDpi around an empty client area);
// "probe dpi-changed DPI LEFT TOP RIGHT BOTTOM" sends the window WM_DPICHANGED as Windows does when it moves to a
// monitor of that DPI, with that suggested rectangle (Wine never sends it: its DPI is one for the whole system).
// "probe network-changed" posts the window the message the client's address-change notification posts (Wine's
// notifications never fire): it stands in for Windows reporting a new address.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (char c : Utf8(text)) {
        if (c == '"' || c == '\\') { out += '\\'; out += c; }
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

std::string Json(const RECT& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
    return buffer;
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

struct BoxSearch {
    HWND owner;
    HWND box;
};

BOOL CALLBACK FindOwnedBox(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    if (GetWindow(window, GW_OWNER) == search->owner && ClassName(window) == L"#32770" && IsWindowVisible(window)) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindOpenMenu(HWND window, LPARAM lParam) {
    if (ClassName(window) == L"#32768" && IsWindowVisible(window)) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

// WM_GETTEXT rather than GetWindowText, which gives no control's text across processes (an edit's line, say).
std::wstring ControlText(HWND control) {
    wchar_t buffer[512] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied);
    return buffer;
}

BOOL CALLBACK CollectTexts(HWND child, LPARAM lParam) {
    auto* texts = reinterpret_cast<std::string*>(lParam);
    const std::wstring text = ControlText(child);
    if (text.empty()) return TRUE;
    if (texts->size() > 1) *texts += ",";
    *texts += Json(text);
    return TRUE;
}

struct WindowsOf {
    DWORD processId = 0;
    HWND except = nullptr;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowsOf*>(data);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && window != search->except) search->found.push_back(window);
    return TRUE;
}

// The top-level windows of `processId` other than `except`.
std::vector<HWND> OtherTopLevelWindows(DWORD processId, HWND except) {
    WindowsOf search{processId, except, {}};
    EnumWindows(&CollectWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"load") {
        const bool loaded = LoadLibraryW(argv[2]) != nullptr;
        std::printf("{\"loaded\":%s}\n", loaded ? "true" : "false");
        return 0;
    }
    HWND window = FindWindowW(L"KavriGameClientWindow", nullptr);
    if (!window) {
        std::printf("{\"found\":false}\n");
        return 0;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"close") {
        std::printf("{\"found\":true,\"posted\":%s}\n", PostMessageW(window, WM_CLOSE, 0, 0) ? "true" : "false");
        return 0;
    }
    // The session ends as Windows ends it: the question to every top-level window, then the answer to each as
    // WM_ENDSESSION, sent (the session may end as soon as WM_ENDSESSION returns: the time it took is the time the
    // window held it). The windows of the client's process that are not the game's (the test double's stand-in for
    // the runtime's processes) are asked first: those processes end at the question, and may well be first.
    // "end-session-cancelled": every window is asked, then told the session goes on (another program refused).
    const bool isCancelled = argc == 2 && std::wstring(argv[1]) == L"end-session-cancelled";
    if (argc == 2 && (std::wstring(argv[1]) == L"end-session" || isCancelled)) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        std::vector<HWND> windows = OtherTopLevelWindows(processId, window);
        windows.push_back(window);
        const ULONGLONG asked = GetTickCount64();
        bool answered = true;
        DWORD_PTR answer = 1;
        for (HWND each : windows) {
            DWORD_PTR reply = 0;
            const bool replied = SendMessageTimeoutW(each, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                                                     &reply) != 0;
            if (each == window) {
                answered = replied;
                answer = reply;
            }
        }
        const ULONGLONG told = GetTickCount64();
        const BOOL ends = !isCancelled && answered && answer ? TRUE : FALSE;
        for (HWND each : windows) SendMessageW(each, WM_ENDSESSION, ends, ENDSESSION_LOGOFF);
        const ULONGLONG ended = GetTickCount64();
        std::printf("{\"found\":true,\"answered\":%s,\"answer\":%d,\"queryMs\":%llu,\"endSessionMs\":%llu}\n",
                    answered ? "true" : "false", static_cast<int>(answer), told - asked, ended - told);
        return 0;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"network-changed") {
        constexpr UINT kNetworkChangedMessage = WM_APP + 45;  // window/keys_win32.h
        std::printf("{\"found\":true,\"posted\":%s}\n",
                    PostMessageW(window, kNetworkChangedMessage, 0, 0) ? "true" : "false");
        return 0;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"frame") {
        using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
        const auto adjust = reinterpret_cast<Adjust>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
        RECT frame = {0, 0, 0, 0};
        const BOOL done = adjust && adjust(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                                           static_cast<UINT>(_wtoi(argv[2])));
        std::printf("{\"found\":true,\"adjusted\":%s,\"frame\":%s}\n", done ? "true" : "false", Json(frame).c_str());
        return 0;
    }
    if (argc == 7 && std::wstring(argv[1]) == L"dpi-changed") {
        const WORD dpi = static_cast<WORD>(_wtoi(argv[2]));
        const RECT suggested = {_wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6])};
        // The message's RECT is read in the window's own process, as the one Windows sends is: it is written
        // there first (no one marshals WM_DPICHANGED's pointer between processes).
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
        void* remote = process ? VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE,
                                                PAGE_READWRITE)
                               : nullptr;
        const bool written = remote && WriteProcessMemory(process, remote, &suggested, sizeof(RECT), nullptr);
        if (written) SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
        if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
        std::printf("{\"found\":true,\"sent\":%s}\n", written ? "true" : "false");
        return 0;
    }
    RECT client = {}, outer = {};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);

    BoxSearch search = {window, nullptr};
    EnumWindows(FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    std::string box = "null";
    if (search.box) {
        std::string texts = "[";
        EnumChildWindows(search.box, CollectTexts, reinterpret_cast<LPARAM>(&texts));
        texts += "]";
        box = "{\"caption\":" + Json(WindowText(search.box)) + ",\"texts\":" + texts + "}";
    }

    bool menuOpen = false;
    EnumWindows(FindOpenMenu, reinterpret_cast<LPARAM>(&menuOpen));

    std::printf(
        "{\"found\":true,\"menuOpen\":%s,\"title\":%s,\"client\":%s,\"clientOrigin\":[%ld,%ld],\"outer\":%s,\"style\":%lu,"
        "\"visible\":%s,\"iconic\":%s,\"zoomed\":%s,\"foreground\":%s,\"monitor\":%s,\"work\":%s,"
        "\"normalPosition\":%s,\"showCmd\":%u,\"box\":%s}\n",
        menuOpen ? "true" : "false", Json(WindowText(window)).c_str(), Json(client).c_str(), origin.x, origin.y, Json(outer).c_str(),
        static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)), IsWindowVisible(window) ? "true" : "false",
        IsIconic(window) ? "true" : "false", IsZoomed(window) ? "true" : "false",
        GetForegroundWindow() == window ? "true" : "false", Json(monitor.rcMonitor).c_str(),
        Json(monitor.rcWork).c_str(), Json(placement.rcNormalPosition).c_str(), placement.showCmd, box.c_str());
    return 0;
}
