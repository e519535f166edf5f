/*
 * Checks how a crash time becomes a report name, how a start logs and thins out the reports of
 * earlier sessions, and where the browser engine keeps its own. The log tests share a fixture that
 * points the data folder at a scratch folder and takes the report folder from gShellState. Each
 * puts files there or removes the folder, calls LogCrashReports as a start would, then compares
 * the log or the folder with what is expected. Log lines add up over the calls within one test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/crash_reports.h"
#include "base/data_paths.h"
#include "base/shell_state.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(CrashReportStem, UtcTimeToTheMillisecond) {
    const struct {
        std::int64_t unixMs;
        const char* stem;
    } cases[] = {
        {0, "crash-19700101-000000-000"},
        {951782400000 + 86399999, "crash-20000229-235959-999"},  // a leap day's last millisecond
        {1799091060123, "crash-20270104-193100-123"},
        {4107542400000, "crash-21000301-000000-000"},  // 2100 is no leap year: 28 February, then 1 March
        {-5, "crash-19700101-000000-000"},            // a clock before 1970 names the epoch
    };
    for (const auto& c : cases) {
        // One element more for the terminating null; a stem in the table has 6 + 8 + 1 + 6 + 1 + 3
        // = 25 characters.
        char stem[kCrashReportStemLength + 1];
        FormatCrashReportStem(CrashTimeFromUnixMilliseconds(c.unixMs), stem);
        EXPECT_STREQ(stem, c.stem) << c.unixMs;
    }
}

class LogCrashReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        SetUpDataFolder(folder_.Wide());
        // Has to follow SetUpDataFolder, which fills in crashReportFolder. The directory is made
        // here because Report writes straight into it.
        reports_ = fs::path(gShellState.crashReportFolder);
        fs::create_directories(reports_);
    }
    void Report(const std::string& name) { WriteBytes(reports_ / name, "report"); }
    // Sorted, since directory_iterator gives entries in no set order. Whatever lies in the folder
    // is listed, not reports alone.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(reports_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Named(const std::string& name) const {
        return "The previous session ended unexpectedly; crash report: " + (reports_ / name).string();
    }
    ScratchFolder folder_;
    fs::path reports_;
};

TEST_F(LogCrashReportsTest, EachReportIsNamedOnceOldestFirstTheMinidumpWhereThereIsOne) {
    // Written newest first, so the expected order cannot come from the order of writing. The two
    // files of 20270103-090000-500 share a stem and give one line.
    Report("crash-20270104-101010-000.txt");
    Report("crash-20270103-090000-500.dmp");
    Report("crash-20270103-090000-500.txt");
    Report("notes.txt");             // not a report
    Report("crash-20270105-x.log");  // nor this
    LogCrashReports();
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{Named("crash-20270103-090000-500.dmp"),
                                                       Named("crash-20270104-101010-000.txt")}));
    LogCrashReports();  // the next start: nothing new
    Report("crash-20270106-000000-000.txt");
    LogCrashReports();
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{Named("crash-20270103-090000-500.dmp"),
                                                       Named("crash-20270104-101010-000.txt"),
                                                       Named("crash-20270106-000000-000.txt")}));
}

TEST_F(LogCrashReportsTest, AStartKeepsTheNewestLeavingRoomForItsOwn) {
    for (int i = 0; i < kCrashReportsKept + 2; ++i) {
        // The day has a single digit here, so kCrashReportsKept + 2 must stay at 9 or below for
        // the stem to keep its shape.
        const std::string stem = "crash-2027010" + std::to_string(i + 1) + "-000000-000";
        Report(stem + ".txt");
        Report(stem + ".dmp");
    }
    LogCrashReports();
    EXPECT_EQ(LogMessages().size(), static_cast<std::size_t>(kCrashReportsKept + 2)) << "each named before it goes";
    std::vector<std::string> kept;
    // Stems 0 to 2 must be gone: kCrashReportsKept - 1 stay, and this session's own report would
    // make it kCrashReportsKept.
    for (int i = 3; i < kCrashReportsKept + 2; ++i) {
        const std::string stem = "crash-2027010" + std::to_string(i + 1) + "-000000-000";
        kept.push_back(stem + ".dmp");
        kept.push_back(stem + ".txt");
    }
    // LogCrashReports leaves logged.txt beside the reports, and it takes no report's place. The
    // offset is the vector's end: two names for each stem kept.
    kept.insert(kept.begin() + 2 * (kCrashReportsKept - 1), "logged.txt");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Files(), kept);
}

TEST_F(LogCrashReportsTest, NoReportsWritesNothing) {
    fs::remove(reports_);
    LogCrashReports();
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_FALSE(fs::exists(reports_)) << "the folder is made by whoever writes into it";
}

#ifndef _WIN32
TEST_F(LogCrashReportsTest, AFileNameInNoEncodingIsPassedOver) {
    // 0xFF and 0xFE occur in no valid UTF-8. The prefix and extension do match a report's, and the
    // good report beside it must still be logged, so one such name may not end the scan.
    WriteBytes(reports_ / std::string("crash-\xff\xfe.txt"), "not ours");
    Report("crash-20270104-101010-000.txt");
    LogCrashReports();
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{Named("crash-20270104-101010-000.txt")}));
}
#endif

TEST(EngineCrashReportFolder, WhereTheEngineLeavesItsOwn) {
#ifdef _WIN32
    EXPECT_EQ(EngineCrashReportFolder(L"C:\\d\\WebView2"), L"C:\\d\\WebView2\\EBWebView\\Crashpad\\reports");
#else
    EXPECT_EQ(EngineCrashReportFolder(L"/d/WebView2"), std::nullopt) << "WebKitGTK leaves none";
#endif
    EXPECT_EQ(EngineCrashReportFolder(L""), std::nullopt);
}

}  // namespace
