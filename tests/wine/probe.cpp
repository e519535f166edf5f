// Test-only helper: reports, as one line of JSON, how the client's main window looks to Windows programs
// (client and outer rectangles, style, minimised, foreground, title, its monitor) and any message box it owns.
// Runs in the same Wine prefix as the client under test; it only reads, never changes a window.
// "probe load NAME" instead loads a DLL by bare name, through the search path, to show where a name leads.
#include <windows.h>

#include <cstdio>
#include <string>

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

BOOL CALLBACK CollectTexts(HWND child, LPARAM lParam) {
    auto* texts = reinterpret_cast<std::string*>(lParam);
    const std::wstring text = WindowText(child);
    if (text.empty()) return TRUE;
    if (texts->size() > 1) *texts += ",";
    *texts += Json(text);
    return TRUE;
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
