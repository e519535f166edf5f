// Implements: the unhandled-exception filter, its minidump (MiniDumpWriteDump, written from a thread of its own so
// that a crash on an exhausted stack still gets one) and the text report beside it (exception code and address,
// the version, the dump's name). Leaves to app/crash_reports.cpp: the names, the bound, the next start's line.
// dbghelp.dll comes from System32 by its full path, never from the exe's folder, where a planted copy would run
// inside the client; it is loaded at start, since a crashed process may hold the loader's lock.
#include "app/crash_handler_win32.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstring>

#include "app/crash_reports.h"
#include "base/product_names.h"

namespace {

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

constexpr DWORD kReportWriteWaitMs = 30000;
constexpr std::size_t kPathChars = 32768;

MiniDumpWriteDumpFunction gMiniDumpWriteDump = nullptr;
// The folder; empty: nowhere to write. Prepared before any crash: the filter allocates nothing.
wchar_t gFolder[kPathChars] = L"";
std::size_t gFolderLength = 0;
LONG gHandling = 0;

struct CrashJob {
    EXCEPTION_POINTERS* exception = nullptr;
    DWORD threadId = 0;
    wchar_t stem[kCrashReportStemLength + 1] = L"";
};
CrashJob gJob;

// gFolder\<stem><suffix> into `path`; false when it does not fit.
bool ReportPath(const CrashJob& job, const char* suffix, wchar_t (&path)[kPathChars]) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < gFolderLength; ++i) path[at++] = gFolder[i];
    path[at++] = L'\\';
    for (std::size_t i = 0; job.stem[i]; ++i) path[at++] = job.stem[i];
    for (std::size_t i = 0; suffix[i]; ++i) path[at++] = static_cast<wchar_t>(suffix[i]);
    path[at] = L'\0';
    return at < kPathChars;
}

HANDLE CreateReportFile(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteText(HANDLE file, const char* text) {
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

DWORD WINAPI WriteReports(LPVOID) {
    const CrashJob& job = gJob;
    CreateDirectoryW(gFolder, nullptr);
    static wchar_t dumpPath[kPathChars];
    static wchar_t textPath[kPathChars];
    bool dumped = false;
    if (gMiniDumpWriteDump && ReportPath(job, kCrashReportDumpSuffix, dumpPath)) {
        const HANDLE dump = CreateReportFile(dumpPath);
        if (dump != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION information = {};
            information.ThreadId = job.threadId;
            information.ExceptionPointers = job.exception;
            information.ClientPointers = FALSE;
            // The threads' stacks and the modules: enough to read the crash, little of the player's memory.
            dumped = gMiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpNormal,
                                        job.exception ? &information : nullptr, nullptr, nullptr) != FALSE;
            CloseHandle(dump);
            if (!dumped) DeleteFileW(dumpPath);
        }
    }
    if (!ReportPath(job, kCrashReportTextSuffix, textPath)) return 0;
    const HANDLE text = CreateReportFile(textPath);
    if (text == INVALID_HANDLE_VALUE) return 0;
    const EXCEPTION_RECORD* record = job.exception ? job.exception->ExceptionRecord : nullptr;
    char line[256];
    WriteText(text, "Crash report of " KAVRI_DATA_FOLDER_NAME "\r\nVersion: ");
    WriteText(text, kCrashReportVersion);
    std::snprintf(line, sizeof line, "\r\nException code: 0x%08lX\r\nException address: 0x%llX\r\n",
                  record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
                  record ? static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress))
                         : 0ull);
    WriteText(text, line);
    // An access violation says what it touched: [0] 0 read, 1 write, 8 execute; [1] the address.
    if (record && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        std::snprintf(line, sizeof line, "Access: %s 0x%llX\r\n",
                      record->ExceptionInformation[0] == 1   ? "write to"
                      : record->ExceptionInformation[0] == 8 ? "execute at"
                                                             : "read of",
                      static_cast<unsigned long long>(record->ExceptionInformation[1]));
        WriteText(text, line);
    }
    std::snprintf(line, sizeof line, "Minidump: %s\r\n", dumped ? "beside this file" : "could not be written");
    WriteText(text, line);
    CloseHandle(text);
    return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    // A second crash meanwhile (another thread, or the writing itself) only ends the process.
    if (InterlockedExchange(&gHandling, 1) != 0 || gFolderLength == 0) return EXCEPTION_EXECUTE_HANDLER;
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    CrashTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.millisecond = now.wMilliseconds;
    char stem[kCrashReportStemLength + 1];
    FormatCrashReportStem(time, stem);
    for (std::size_t i = 0; i <= kCrashReportStemLength; ++i) gJob.stem[i] = static_cast<wchar_t>(stem[i]);
    gJob.exception = exception;
    gJob.threadId = GetCurrentThreadId();
    if (const HANDLE writer = CreateThread(nullptr, 0, &WriteReports, nullptr, 0, nullptr)) {
        WaitForSingleObject(writer, kReportWriteWaitMs);
        CloseHandle(writer);
    } else {
        WriteReports(nullptr);
    }
    // The process ends with the exception's code, as it would have without the filter.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallCrashHandler() {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH - 16) {
        std::wstring path(system, length);
        path += L"\\dbghelp.dll";
        if (HMODULE dbghelp = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
            gMiniDumpWriteDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
        }
    }
    SetUnhandledExceptionFilter(&OnUnhandledException);
}

void SetCrashReportFolder(const std::wstring& folder) {
    // Room for "\", the stem and the longer suffix after it; a longer folder gets no reports.
    if (folder.size() + 2 + kCrashReportStemLength + 4 >= kPathChars) {
        gFolderLength = 0;
        return;
    }
    gFolderLength = 0;
    for (std::size_t i = 0; i < folder.size(); ++i) gFolder[i] = folder[i];
    gFolder[folder.size()] = L'\0';
    gFolderLength = folder.size();
}
