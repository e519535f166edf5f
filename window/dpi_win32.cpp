#include "window/dpi_win32.h"

namespace {

using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// user32 is loaded in every GUI process, so the handle needs no loading and no freeing.
template <typename Function>
Function FindUser32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC found = user32 ? GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return USER_DEFAULT_SCREEN_DPI;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

void SetPerMonitorDpiAwareness() {
    static const auto setAwareness =
        FindUser32Function<SetProcessDpiAwarenessContextFunction>("SetProcessDpiAwarenessContext");
    // The manifest declares the same awareness; Quirk (Wine): Wine refuses the repeat with error 87, which changes
    // nothing.
    if (setAwareness) setAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

UINT DpiForWindow(HWND window) {
    static const auto getDpi = FindUser32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    const UINT dpi = getDpi ? getDpi(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjust = FindUser32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    if (adjust && adjust(rect, style, FALSE, exStyle, dpi)) return;
    AdjustWindowRectEx(rect, style, FALSE, exStyle);
}
