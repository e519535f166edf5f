// Test-only stand-in for Microsoft's MicrosoftEdgeWebview2Setup.exe. It appends the command line it was started
// with to the file named by KAVRI_BOOTSTRAPPER_RECORD, so a test sees that the installer ran it and with which
// options; with KAVRI_BOOTSTRAPPER_INSTALLS=<version> it leaves that runtime version (pv) under the user's
// EdgeUpdate key, as a successful install does; it exits with KAVRI_BOOTSTRAPPER_EXIT (default 0).
#include <stdlib.h>
#include <windows.h>

static const wchar_t kClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance, (void)previous, (void)commandLine, (void)show;
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"KAVRI_BOOTSTRAPPER_RECORD", path, MAX_PATH)) return 2;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 3;
    char line[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, sizeof(line) - 2, NULL, NULL);
    if (length <= 0) return 4;
    line[length - 1] = '\n';
    DWORD written = 0;
    WriteFile(file, line, (DWORD)length, &written, NULL);
    CloseHandle(file);
    wchar_t version[64];
    if (GetEnvironmentVariableW(L"KAVRI_BOOTSTRAPPER_INSTALLS", version, 64)) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kClientKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL)) return 5;
        RegSetValueExW(key, L"pv", 0, REG_SZ, (const BYTE*)version, (DWORD)((wcslen(version) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    wchar_t code[16];
    return GetEnvironmentVariableW(L"KAVRI_BOOTSTRAPPER_EXIT", code, 16) ? _wtoi(code) : 0;
}
