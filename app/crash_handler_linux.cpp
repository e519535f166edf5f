// Implements: the fatal-signal handler and its text report (signal, fault address or sender, the crashing thread's
// backtrace, the version). Leaves to app/crash_reports.cpp: the report's name, the bound, the next start's line.
// Inside the handler only async-signal-safe calls run (open, write, close, mkdir, clock_gettime, raise) on memory
// prepared before the crash; glibc's backtrace is the one exception the glibc manual allows once libgcc_s is
// loaded, which InstallCrashHandler does by calling it once.
#include "app/crash_handler_linux.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "app/crash_reports.h"
#include "base/product_names.h"
#include "base/text.h"

namespace {

constexpr struct {
    int number;
    const char* name;
} kFatalSignals[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"},
                     {SIGABRT, "SIGABRT"}};
constexpr int kBacktraceDepth = 64;
// A stack overflow leaves the thread's own stack unusable: the handler runs on this one.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;
constexpr std::size_t kPathBytes = 4096;

alignas(16) char gAlternateStack[kAlternateStackBytes];
// The folder, with room after it for "/<stem>.txt"; empty: nowhere to write.
char gFolder[kPathBytes] = "";
std::size_t gFolderLength = 0;
volatile sig_atomic_t gHandling = 0;

void WriteText(int file, const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    while (length > 0) {
        const ssize_t n = write(file, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// `value` in decimal or as 0x-hex, into `out` (at least 24 bytes).
const char* NumberText(unsigned long long value, bool hex, char* out) {
    char digits[24];
    int count = 0;
    const unsigned base = hex ? 16 : 10;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && count < 22);
    char* p = out;
    if (hex) {
        *p++ = '0';
        *p++ = 'x';
    }
    while (count) *p++ = digits[--count];
    *p = '\0';
    return out;
}

const char* SignalName(int number) {
    for (const auto& fatal : kFatalSignals) {
        if (fatal.number == number) return fatal.name;
    }
    return "unknown";
}

void WriteReport(int number, const siginfo_t* info) {
    if (gFolderLength == 0) return;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    char stem[kCrashReportStemLength + 1];
    FormatCrashReportStem(
        CrashTimeFromUnixMilliseconds(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000), stem);
    char path[kPathBytes];
    std::memcpy(path, gFolder, gFolderLength);
    std::size_t at = gFolderLength;
    path[at++] = '/';
    std::memcpy(path + at, stem, kCrashReportStemLength);
    at += kCrashReportStemLength;
    std::memcpy(path + at, kCrashReportTextSuffix, sizeof kCrashReportTextSuffix);
    mkdir(gFolder, 0700);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return;
    char number_text[24];
    WriteText(file, "Crash report of " KAVRI_DATA_FOLDER_NAME "\nVersion: ");
    WriteText(file, kCrashReportVersion);
    WriteText(file, "\nSignal: ");
    WriteText(file, NumberText(static_cast<unsigned>(number), false, number_text));
    WriteText(file, " (");
    WriteText(file, SignalName(number));
    WriteText(file, ")\n");
    // A signal another process sent (kill, tgkill, abort's raise) has a sender, not a faulting address.
    if (info && info->si_code <= 0) {
        WriteText(file, "Sent by process: ");
        WriteText(file, NumberText(static_cast<unsigned>(info->si_pid), false, number_text));
    } else {
        WriteText(file, "Fault address: ");
        WriteText(file, NumberText(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), true,
                                   number_text));
    }
    WriteText(file, "\nBacktrace of the crashing thread:\n");
    void* frames[kBacktraceDepth];
    const int depth = backtrace(frames, kBacktraceDepth);
    backtrace_symbols_fd(frames, depth, file);
    close(file);
}

void OnFatalSignal(int number, siginfo_t* info, void*) {
    // A second fault while writing (or in another thread meanwhile) only ends the process.
    if (!gHandling) {
        gHandling = 1;
        WriteReport(number, info);
    }
    // The signal's own default action: the process ends with it (and a core where the system keeps one). A fault
    // comes again when the instruction does; a sent signal is sent again, held until the handler returns.
    signal(number, SIG_DFL);
    if (info && info->si_code <= 0) raise(number);
}

}  // namespace

void InstallCrashHandler() {
    // Loads libgcc_s, the unwinder backtrace uses, now: loading it inside the handler would allocate.
    void* warmUp[1];
    backtrace(warmUp, 1);
    stack_t alternate = {};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = sizeof gAlternateStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const auto& fatal : kFatalSignals) sigaddset(&action.sa_mask, fatal.number);
    for (const auto& fatal : kFatalSignals) sigaction(fatal.number, &action, nullptr);
}

void SetCrashReportFolder(const std::wstring& folder) {
    std::string bytes;
    try {
        bytes = Utf8FromWide(folder);
    } catch (...) {
        bytes.clear();
    }
    // Room for "/", the stem and ".txt" after it; a longer folder gets no reports.
    if (bytes.size() + 1 + kCrashReportStemLength + sizeof kCrashReportTextSuffix > kPathBytes) bytes.clear();
    gFolderLength = 0;
    std::memcpy(gFolder, bytes.c_str(), bytes.size() + 1);
    gFolderLength = bytes.size();
}
