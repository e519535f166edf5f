// Test-only: prints every visible top-level window as one JSON line {"caption":..., "texts":[...], "checked":[...]},
// the texts being those of its child controls and the checked ones those of its ticked check boxes, so a test can
// read a message box or an installer page that another program shows.
#include <stdio.h>
#include <windows.h>

static void PrintJsonString(const wchar_t* text) {
    char utf8[8192];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL) <= 0) utf8[0] = 0;
    putchar('"');
    for (const unsigned char* c = (const unsigned char*)utf8; *c; ++c) {
        if (*c == '"' || *c == '\\') printf("\\%c", *c);
        else if (*c == '\n') printf("\\n");
        else if (*c == '\r') printf("\\r");
        else if (*c < 0x20) printf("\\u%04x", *c);
        else putchar(*c);
    }
    putchar('"');
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM first) {
    wchar_t text[4096];
    GetWindowTextW(child, text, 4096);
    if (!text[0]) return TRUE;
    if (!*(int*)first) putchar(',');
    *(int*)first = 0;
    PrintJsonString(text);
    return TRUE;
}

// The texts of its ticked check boxes and radio buttons.
static BOOL CALLBACK PrintCheckedChild(HWND child, LPARAM first) {
    wchar_t className[64], text[4096];
    GetClassNameW(child, className, 64);
    if (lstrcmpiW(className, L"Button") != 0) return TRUE;
    if (SendMessageW(child, BM_GETCHECK, 0, 0) != BST_CHECKED) return TRUE;
    GetWindowTextW(child, text, 4096);
    if (!*(int*)first) putchar(',');
    *(int*)first = 0;
    PrintJsonString(text);
    return TRUE;
}

static BOOL CALLBACK PrintTopLevel(HWND window, LPARAM unused) {
    (void)unused;
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t caption[1024];
    GetWindowTextW(window, caption, 1024);
    printf("{\"caption\":");
    PrintJsonString(caption);
    printf(",\"texts\":[");
    int first = 1;
    EnumChildWindows(window, PrintChild, (LPARAM)&first);
    printf("],\"checked\":[");
    first = 1;
    EnumChildWindows(window, PrintCheckedChild, (LPARAM)&first);
    printf("]}\n");
    return TRUE;
}

int wmain(void) {
    EnumWindows(PrintTopLevel, 0);
    fflush(stdout);
    return 0;
}
