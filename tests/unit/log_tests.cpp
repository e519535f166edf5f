#include <gtest/gtest.h>

#include <filesystem>

#include "log/log.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

TEST(FormatLogLine, FieldsWithoutLeadingZerosAndTheMessageUnchanged) {
    const struct {
        LocalTime time;
        std::wstring message;
        std::string line;
    } cases[] = {
        {{2025, 3, 7, 9, 5, 3}, L"Application starting", "2025-3-7 9:5:3 Application starting\r\n"},
        {{2025, 1, 5, 7, 0, 8}, L"x", "2025-1-5 7:0:8 x\r\n"},
        {{2026, 12, 31, 23, 59, 59}, L"Navigation failed, status=-2147467259",
         "2026-12-31 23:59:59 Navigation failed, status=-2147467259\r\n"},
        {{2025, 10, 10, 10, 10, 10}, L"", "2025-10-10 10:10:10 \r\n"},
        {{2025, 1, 1, 0, 0, 0}, L"\"quoted\" %s \\ tab\t", "2025-1-1 0:0:0 \"quoted\" %s \\ tab\t\r\n"},
        {{12345, 1, 1, 0, 0, 0}, L"y", "12345-1-1 0:0:0 y\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLogLine(c.time, c.message), c.line);
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { ResetFakes(); }
    ScratchFolder folder_;
};

TEST_F(LogFile, FirstCallCreatesTheFileStartingWithTheYear) {
    LogInto(folder_);
    WriteLog(L"Application starting");
    const std::string text = ReadBytes(folder_.path() / "client.log");
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text[0] >= '1' && text[0] <= '9');
    EXPECT_TRUE(text.ends_with(" Application starting\r\n"));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Application starting"});
}

TEST_F(LogFile, AppendsAfterExistingBytesWithoutALineEnd) {
    LogInto(folder_);
    const auto path = folder_.path() / "client.log";
    WriteBytes(path, "earlier text without line end");
    WriteLog(L"one");
    WriteLog(L"two");
    const std::string text = ReadBytes(path);
    EXPECT_TRUE(text.starts_with("earlier text without line end2")) << text;  // the next line starts right there
    EXPECT_TRUE(text.ends_with(" two\r\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(LogFile, MissingFolderWritesNothingAndCreatesNoFolder) {
    gShellState.logPath = folder_.Wide(L"missing") + L"/client.log";
    WriteLog(L"lost");
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing"));
}

TEST_F(LogFile, EmptyPathWritesNothing) {
    gShellState.logPath.clear();
    WriteLog(L"nowhere");
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(LogFile, FileHeldOpenBySomeoneElseStillGetsTheLine) {
    LogInto(folder_);
    const auto path = folder_.path() / "client.log";
    WriteBytes(path, "");
#ifdef _WIN32
    HANDLE other = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
#else
    const int other = open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
#endif
    WriteLog(L"while open");
#ifdef _WIN32
    CloseHandle(other);
#else
    close(other);
#endif
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"while open"});
}

}  // namespace
