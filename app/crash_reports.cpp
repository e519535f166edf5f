#include "app/crash_reports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <set>
#include <system_error>
#include <vector>

#include "base/shell_state.h"
#include "base/text.h"
#include "log/log.h"

const wchar_t kPreviousSessionCrashedLog[] = L"The previous session ended unexpectedly; crash report: ";
const wchar_t kEngineCrashReportLog[] = L"The browser engine left a crash report: ";

namespace {

namespace fs = std::filesystem;

constexpr char kEngineEntryPrefix[] = "engine ";

void WriteDigits(char* out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file's name as UTF-8; absent for one the platform's conversion refuses (a name in no encoding the platform
// knows), which is no report of ours.
std::optional<std::string> FileName(const fs::path& path) {
    try {
        return Utf8FromWide(path.filename().wstring());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One report of our own: its stem and the files of it that are there.
struct OwnReport {
    std::vector<fs::path> files;
    fs::path named;  // the file the log names: the minidump where there is one, else the text report
};

// Reports of our own in `folder`, by stem (the map's order is the names' order: time's).
std::map<std::string, OwnReport> FindOwnReports(const fs::path& folder) {
    std::map<std::string, OwnReport> reports;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError)) continue;
        const std::optional<std::string> found = FileName(entry->path());
        if (!found) continue;
        const std::string& name = *found;
        if (name.rfind(kCrashReportPrefix, 0) != 0) continue;
        const bool isDump = EndsWith(name, kCrashReportDumpSuffix);
        if (!isDump && !EndsWith(name, kCrashReportTextSuffix)) continue;
        OwnReport& report = reports[name.substr(0, name.size() - 4)];
        report.files.push_back(entry->path());
        if (isDump || report.named.empty()) report.named = entry->path();
    }
    return reports;
}

// The engine's reports (minidumps) in `folder`, in name order.
std::vector<fs::path> FindEngineReports(const fs::path& folder) {
    std::vector<fs::path> reports;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        const std::optional<std::string> name = FileName(entry->path());
        if (entry->is_regular_file(typeError) && name && EndsWith(*name, kCrashReportDumpSuffix))
            reports.push_back(entry->path());
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

std::set<std::string> ReadLoggedEntries(const fs::path& file) {
    std::set<std::string> entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // Names are short; a line past this is not one of ours, and reading stops there.
    constexpr std::size_t kLongestEntry = 1024;
    while (entries.size() < 1024 && std::getline(in, line) && line.size() <= kLongestEntry) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries.insert(line);
    }
    return entries;
}

void WriteLoggedEntries(const fs::path& folder, const fs::path& file, const std::set<std::string>& entries) {
    std::error_code ignored;
    if (entries.empty()) {
        fs::remove(file, ignored);
        return;
    }
    fs::create_directories(folder, ignored);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& entry : entries) out << entry << '\n';
}

}  // namespace

CrashTime CrashTimeFromUnixMilliseconds(std::int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    std::int64_t seconds = milliseconds / 1000;
    CrashTime time;
    time.millisecond = static_cast<int>(milliseconds % 1000);
    const std::int64_t days = seconds / 86400;
    seconds %= 86400;
    time.hour = static_cast<int>(seconds / 3600);
    time.minute = static_cast<int>(seconds % 3600 / 60);
    time.second = static_cast<int>(seconds % 60);
    // The civil date of a day count since 1970-01-01 (Howard Hinnant's days_from_civil, inverted).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    return time;
}

void FormatCrashReportStem(const CrashTime& time, char (&out)[kCrashReportStemLength + 1]) {
    char* p = out;
    for (const char* prefix = kCrashReportPrefix; *prefix; ++prefix) *p++ = *prefix;
    const int year = time.year < 0 ? 0 : time.year % 10000;
    WriteDigits(p, year, 4);
    WriteDigits(p + 4, time.month, 2);
    WriteDigits(p + 6, time.day, 2);
    p[8] = '-';
    WriteDigits(p + 9, time.hour, 2);
    WriteDigits(p + 11, time.minute, 2);
    WriteDigits(p + 13, time.second, 2);
    p[15] = '-';
    WriteDigits(p + 16, time.millisecond, 3);
    p[19] = '\0';
}

void LogCrashReports() {
    if (gShellState.crashReportFolder.empty()) return;
    const fs::path folder(gShellState.crashReportFolder);
    const fs::path loggedFile = folder / kCrashReportsLoggedFileName;
    const std::set<std::string> logged = ReadLoggedEntries(loggedFile);
    std::set<std::string> stillLogged;

    std::map<std::string, OwnReport> reports = FindOwnReports(folder);
    for (const auto& [stem, report] : reports) {
        const std::string entry = *FileName(report.named);
        if (!logged.count(entry)) WriteLog(kPreviousSessionCrashedLog + report.named.wstring());
    }
    while (reports.size() > static_cast<std::size_t>(kCrashReportsKept - 1)) {
        std::error_code ignored;
        for (const fs::path& file : reports.begin()->second.files) fs::remove(file, ignored);
        reports.erase(reports.begin());
    }
    for (const auto& [stem, report] : reports) stillLogged.insert(*FileName(report.named));

    // The engine keeps and removes its own reports; the log only names each new one once.
    if (const auto engineFolder = EngineCrashReportFolder(gShellState.profileFolder)) {
        for (const fs::path& report : FindEngineReports(fs::path(*engineFolder))) {
            const std::string entry = kEngineEntryPrefix + *FileName(report);
            if (!logged.count(entry)) WriteLog(kEngineCrashReportLog + report.wstring());
            stillLogged.insert(entry);
        }
    }
    if (stillLogged != logged) WriteLoggedEntries(folder, loggedFile, stillLogged);
}
