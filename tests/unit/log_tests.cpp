#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "log/log.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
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

// The file's ceiling: one of the cap or more moves to client.log.1 before the next line, replacing the one before;
// the line format stays.
TEST_F(LogFile, AFileAtTheCapMovesToTheOlderLogBeforeTheNextLine) {
    const struct {
        const char* name;
        std::uint64_t sizeBefore;
        bool hasOlder;
        bool moves;
    } cases[] = {
        {"below the cap", kLogFileCapBytes - 1, false, false},
        {"at the cap", kLogFileCapBytes, false, true},
        {"past the cap, an older log there", kLogFileCapBytes * 3, true, true},
        {"empty", 0, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ScratchFolder folder;
        LogInto(folder);
        const auto path = folder.path() / "client.log";
        const auto older = folder.path() / "client.log.1";
        const std::string before(c.sizeBefore, 'a');
        WriteBytes(path, before);
        if (c.hasOlder) WriteBytes(older, "the older log");
        WriteLog(L"next");
        const std::string text = ReadBytes(path);
        EXPECT_TRUE(text.ends_with(" next\r\n")) << c.name;
        if (c.moves) {
            EXPECT_EQ(LogMessages(), std::vector<std::string>{"next"}) << c.name;
            EXPECT_EQ(ReadBytes(older), before) << c.name;
        } else {
            EXPECT_EQ(text.substr(0, c.sizeBefore), before) << c.name;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name;
            EXPECT_EQ(std::filesystem::exists(older), c.hasOlder) << c.name;
        }
    }
}

// A running session that reaches the cap moves on as a start does: the two files never hold much more than twice it.
TEST_F(LogFile, ARunningSessionThatReachesTheCapMovesOnOnce) {
    LogInto(folder_);
    const auto path = folder_.path() / "client.log";
    const std::wstring line(100, L'x');
    const std::uint64_t lines = kLogFileCapBytes / 100 + 50;
    for (std::uint64_t i = 0; i < lines; ++i) WriteLog(line);
    const auto current = std::filesystem::file_size(path);
    const auto older = std::filesystem::file_size(folder_.path() / "client.log.1");
    EXPECT_GE(older, kLogFileCapBytes);
    EXPECT_LT(older, kLogFileCapBytes + 200);
    EXPECT_LT(current, kLogFileCapBytes);
    EXPECT_TRUE(ReadBytes(path).ends_with("x\r\n")) << "whole lines only";
}

// Where the full log cannot move aside, the ceiling still holds: one line says why, and nothing more is written
// until the way is clear again.
TEST_F(LogFile, AFullLogThatCannotMoveStopsGrowingAndSaysSoOnce) {
    const struct {
        const char* name;
        bool folderHoldsAFile;
    } cases[] = {{"a folder with a file in client.log.1's place", true}, {"an empty folder there", false}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        LogInto(folder);
        const auto path = folder.path() / "client.log";
        const auto older = folder.path() / "client.log.1";
        std::filesystem::create_directory(older);
        if (c.folderHoldsAFile) WriteBytes(older / "keep.txt", "kept");
        const std::string full(kLogFileCapBytes, 'x');
        WriteBytes(path, full);
        const std::wstring line(100, L'y');
        for (int i = 0; i < 2000; ++i) WriteLog(line);
        const std::string bytes = ReadBytes(path);
        EXPECT_TRUE(bytes.starts_with(full)) << c.name;
        const std::string added = bytes.substr(full.size());
        const std::string why = Utf8FromWide(kLogCannotMoveLog);
        EXPECT_TRUE(added.ends_with(why + "\r\n")) << c.name << ": " << added;
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << c.name << ": one line past the cap";
        EXPECT_TRUE(std::filesystem::is_directory(older)) << c.name;
        if (c.folderHoldsAFile) {
            EXPECT_EQ(ReadBytes(older / "keep.txt"), "kept");
        }
        // Once the folder has gone, the next line moves the log aside and starts a new one.
        std::filesystem::remove_all(older);
        WriteLog(L"after");
        EXPECT_EQ(ReadBytes(older), bytes) << c.name;
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"after"}) << c.name;
    }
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

TEST_F(LogFile, AFolderInItsPlaceGetsNothing) {
    LogInto(folder_);
    const auto path = folder_.path() / "client.log";
    std::filesystem::create_directory(path);
    WriteLog(L"into a folder");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

#ifndef _WIN32
// Writes the line on another thread, so that a write that waits for ever fails the test instead of hanging it.
bool WriteLogWithin(const std::wstring& message, const std::filesystem::path& fifo) {
    auto writing = std::async(std::launch::async, [message] { WriteLog(message); });
    if (writing.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets a waiting open go on
    writing.wait();
    if (reader >= 0) close(reader);
    return false;
}

TEST_F(LogFile, AFifoInItsPlaceGetsNothingAndNeverWaits) {
    LogInto(folder_);
    const auto path = folder_.path() / "client.log";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(WriteLogWithin(L"nobody reads", path)) << "the log waited for a reader";

    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteLogWithin(L"somebody reads", path));
    char buffer[256] = {};
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "a line went into the FIFO: " << buffer;
    close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST_F(LogFile, ALinkToAFileGetsTheLine) {
    const auto target = folder_.path() / "real.log";
    WriteBytes(target, "");
    std::filesystem::create_symlink(target, folder_.path() / "client.log");
    gShellState.logPath = folder_.Wide(L"client.log");
    WriteLog(L"through a link");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"through a link"});
    EXPECT_TRUE(ReadBytes(target).ends_with(" through a link\r\n"));
}
#endif

}  // namespace
