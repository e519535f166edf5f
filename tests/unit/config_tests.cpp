#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>

#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {


struct Expected {
    std::wstring url = kDefaultGameUrl;
    std::wstring title = L"Nerit";
    std::int32_t width = 450;
    std::int32_t height = 800;
    std::set<std::wstring> hosts;  // the whitelist as read; the game's own host is the policy's
};

struct FileCase {
    const char* name;
    // Raw bytes, since rows hold invalid UTF-8 and even NULs; the UTF-16 row passes its length of
    // 6 because a plain literal would end at the first NUL.
    std::string bytes;
    Expected expected;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture; kDefaultHost works in
// them because it has namespace scope.
Expected With(void (*change)(Expected&)) {
    Expected e;
    change(e);
    return e;
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override { ResetFakes(); }

    // Goes through a real file, so opening, size check and decoding are tested along with the
    // parsing.
    void Load(const std::string& bytes) {
        const auto path = folder_.path() / "config.ini";
        WriteBytes(path, bytes);
        ApplyConfig(ReadIniFile(path.wstring()));
    }

    ScratchFolder folder_;
};

TEST_F(ConfigFile, TableOfFiles) {
    const std::string full = "[Game]\nUrl=http://game.test:9000/play/\nTitle=My Game\nWidth=1280\nHeight=720\n"
                             "[Security]\nExternalHostWhitelist=cdn.test\n";
    const Expected fullExpected = With([](Expected& e) {
        e.url = L"http://game.test:9000/play/", e.title = L"My Game", e.width = 1280, e.height = 720;
        e.hosts = {L"cdn.test"};
    });
    const FileCase cases[] = {
        {"empty file", "", {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"comments, blanks, lines without =", "; c\n# c\n\n   \nnothing here\n[Game]\n", {}},
        {"full file", full, fullExpected},
        {"byte-order mark reads the same", "\xEF\xBB\xBF" + full, fullExpected},
        {"CR LF reads the same", "[Game]\r\nTitle=T\r\nWidth=1000\r\n", With([](Expected& e) {
             e.title = L"T", e.width = 1000;
         })},
        {"CR-only lines are one line", "[Game]\rTitle=T\rWidth=1000\r", {}},
        {"byte-order mark in the middle is text", "[Game]\n\xEF\xBB\xBFTitle=T\nWidth=1000\n", With([](Expected& e) {
             e.width = 1000;
         })},
        {"one invalid byte anywhere voids the file", "[Game]\nTitle=T\nWidth=1000\n; caf\xE9\n", {}},
        {"overlong form voids the file", "[Game]\nTitle=\xC0\xAF\n", {}},
        {"encoded surrogate voids the file", "[Game]\nTitle=\xED\xA0\x80\n", {}},
        {"truncated sequence voids the file", "[Game]\nTitle=\xE5\x90", {}},
        {"UTF-16 file is ignored", std::string("\xFF\xFE[\0G\0", 6), {}},
        {"key before any section", "Url=http://x.test/\nTitle=T\n", {}},
        {"dotted key under its section", "[Game]\nGame.Url=http://x.test/\n", {}},
        {"section names are case-sensitive", "[game]\nurl=http://x.test/\nTitle=T\n", {}},
        {"blanks inside brackets", "[ Game ]\nTitle=T\n", With([](Expected& e) { e.title = L"T"; })},
        {"header with a comment is no header", "[Game]\nTitle=A\n[Other] ; c\nTitle=B\n", With([](Expected& e) {
             e.title = L"B";
         })},
        {"value keeps ; and later =", "[Game]\nTitle = a ; b\nUrl=http://g.test/?a=1&b=2\n", With([](Expected& e) {
             e.title = L"a ; b", e.url = L"http://g.test/?a=1&b=2";
         })},
        {"later key wins, section continues", "[Game]\nTitle=A\n[Security]\n[Game]\nTitle=B\n", With([](Expected& e) {
             e.title = L"B";
         })},
        {"empty url", "[Game]\nUrl=\n", With([](Expected& e) { e.url = L""; })},
        {"empty title", "[Game]\nTitle=\n", With([](Expected& e) { e.title = L""; })},
        {"non-ASCII title", "[Game]\nTitle=\xE6\xB8\xB8\xE6\x88\x8F\n", With([](Expected& e) { e.title = L"游戏"; })},
        {"ideographic and no-break spaces stay", "[Game]\nTitle=A\xE3\x80\x80\xC2\xA0\n", With([](Expected& e) {
             e.title = L"A\u3000\u00A0";
         })},
        {"whitelist normalised", "[Security]\nExternalHostWhitelist= CDN.Test ,,\tApi.TEST\t, cdn.test,127.0.0.1,\n",
         With([](Expected& e) { e.hosts = {L"127.0.0.1", L"cdn.test", L"api.test"}; })},
        {"whitelist keeps inner blanks and what it was given", "[Security]\nExternalHostWhitelist=a b.test, https://C.test/\n",
         With([](Expected& e) { e.hosts = {L"a b.test", L"https://c.test/"}; })},
    };
    for (const auto& c : cases) {
        ResetFakes();
        Load(c.bytes);
        EXPECT_EQ(gAppConfig.gameUrl, c.expected.url) << c.name;
        EXPECT_EQ(gAppConfig.gameTitle, c.expected.title) << c.name;
        EXPECT_EQ(gAppConfig.gameWidth, c.expected.width) << c.name;
        EXPECT_EQ(gAppConfig.gameHeight, c.expected.height) << c.name;
        EXPECT_EQ(gAppConfig.allowedHosts, c.expected.hosts) << c.name;
    }
}

TEST_F(ConfigFile, SizesConvertAndClamp) {
    // Leading digits count and the rest is dropped, then the number is clamped to 320 to 3840:
    // "1280px" gives 1280, and "0x500" reads as 0 and gives 320. Text without a number, or with
    // one outside 32 bits, gives the default instead: 2147483647 becomes 3840, but 2147483648
    // becomes 450.
    const struct {
        const char* text;
        std::int32_t width;
    } cases[] = {
        {"1280px", 1280}, {"abc", 450},       {"", 450},          {"100", 320},   {"5000", 3840},
        {"-5", 320},      {"99999999999", 450}, {"  +1000", 1000}, {"320", 320},   {"3840", 3840},
        {"2147483647", 3840}, {"2147483648", 450}, {"-2147483648", 320}, {"-2147483649", 450}, {"+", 450},
        {"- 5", 450},     {"0x500", 320},     {"007", 320}, {"99999999999999999999999999", 450},
        {"-99999999999999999999999999", 450},
    };
    for (const auto& c : cases) {
        ResetFakes();
        Load(std::string("[Game]\nWidth=") + c.text + "\nHeight=" + c.text + "\n");
        EXPECT_EQ(gAppConfig.gameWidth, c.width) << c.text;
        // A width of 450 stands for "default used", for which the height is 800. This works
        // because no row has 450 as its text.
        EXPECT_EQ(gAppConfig.gameHeight, c.width == 450 ? 800 : c.width) << c.text;
    }
}

TEST_F(ConfigFile, MissingFileKeepsDefaults) {
    ApplyConfig(ReadIniFile(folder_.Wide(L"absent.ini")));
    EXPECT_EQ(gAppConfig.gameTitle, L"Nerit");
    EXPECT_EQ(gAppConfig.gameWidth, 450);
    EXPECT_EQ(gAppConfig.gameHeight, 800);
    EXPECT_EQ(gAppConfig.allowedHosts, std::set<std::wstring>{});
}

// A file of exactly `size` bytes whose first lines set the title; the rest is comment lines.
std::string TitleFileOfSize(std::size_t size) {
    // These 17 bytes are the least the function returns, so a smaller size is not met.
    std::string bytes = "[Game]\nTitle=Big\n";
    while (bytes.size() < size) {
        // Fills up in lines of at most 4096 bytes, newline included. For 1048576 bytes that is 255
        // full lines and a last one of 4079.
        const std::size_t line = std::min<std::size_t>(size - bytes.size(), 4096);
        // With one byte left only the newline fits; line - 2 would wrap round to a huge count
        // there.
        if (line > 1) bytes.append(1, '#').append(line - 2, 'x');
        bytes += '\n';
    }
    return bytes;
}

TEST_F(ConfigFile, OnlyFilesUpToOneMebibyteAreRead) {
    const auto path = folder_.path() / "config.ini";
    WriteBytes(path, TitleFileOfSize(kMaxConfigBytes));
    ASSERT_EQ(std::filesystem::file_size(path), 1048576u);
    ApplyConfig(ReadIniFile(path.wstring()));
    EXPECT_EQ(gAppConfig.gameTitle, L"Big");

    ResetFakes();
    WriteBytes(path, TitleFileOfSize(kMaxConfigBytes + 1));
    ApplyConfig(ReadIniFile(path.wstring()));
    EXPECT_EQ(gAppConfig.gameTitle, L"Nerit") << "a file past the limit is not read at all";
    EXPECT_EQ(gAppConfig.allowedHosts, std::set<std::wstring>{});

    WriteBytes(path, TitleFileOfSize(8 * kMaxConfigBytes));
    EXPECT_TRUE(ReadIniFile(path.wstring()).empty());
}

TEST_F(ConfigFile, AFolderInItsPlaceReadsAsNoFile) {
    const auto path = folder_.path() / "config.ini";
    std::filesystem::create_directory(path);
    // The folder has something in it, so the empty result is not just due to an empty folder.
    WriteBytes(path / "inner", "[Game]\nTitle=Inner\n");
    EXPECT_TRUE(ReadIniFile(path.wstring()).empty());
    ApplyConfig(ReadIniFile(path.wstring()));
    EXPECT_EQ(gAppConfig.gameTitle, L"Nerit");
    EXPECT_EQ(gAppConfig.gameWidth, 450);
}

#ifdef _WIN32
// A named pipe opens like a file, and reading one waits for its server to write.
TEST_F(ConfigFile, APipeReadsAsNoFileAtOnce) {
    // The process id keeps test runs at the same time from sharing a pipe name.
    const std::wstring name = L"\\\\.\\pipe\\kavri-config-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Runs on its own thread because the server never writes: a read that waits would otherwise
    // hang the test.
    auto reading = std::async(std::launch::async, [name] { return ReadIniFile(name); });
    const bool answered = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    CloseHandle(server);  // ends a read that waits
    // Must follow CloseHandle, since get() blocks until the reading thread has finished.
    const IniKeys keys = reading.get();
    EXPECT_TRUE(answered) << "reading a pipe waited for its server";
    EXPECT_TRUE(keys.empty());
}
#endif

#ifndef _WIN32
// Reads config.ini on another thread, so that a read that waits for ever fails the test instead of hanging it;
// `release` then unblocks the waiting thread.
std::optional<IniKeys> ReadWithin(const std::filesystem::path& path, void (*release)(const std::filesystem::path&)) {
    // The path is captured by copy, so the thread does not depend on the caller's reference.
    auto reading = std::async(std::launch::async, [path] { return ReadIniFile(path.wstring()); });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return reading.get();
    release(path);
    // The release has to come first: this wait, and the future's destructor too, last until the
    // thread ends. An empty optional means the read hung, which differs from a read that gave no
    // keys.
    reading.wait();
    return std::nullopt;
}

TEST_F(ConfigFile, AFifoInItsPlaceReadsAsNoFileAtOnce) {
    const auto path = folder_.path() / "config.ini";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const auto releaseByWriting = [](const std::filesystem::path& fifo) {
        // Opening for writing without blocking fails when nobody reads the FIFO, hence the check.
        // Otherwise, opening and closing it lets a stuck open go on and then gives the read its
        // end of file.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    };
    // Nobody writes to it.
    const auto keys = ReadWithin(path, releaseByWriting);
    ASSERT_TRUE(keys) << "reading a FIFO waited for a writer";
    EXPECT_TRUE(keys->empty());

    // Somebody holds it open with settings waiting in it: still no file, and its bytes stay unread.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // Works only because the reader above is already open; without a reader this open would fail.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string text = "[Game]\nTitle=Piped\n";
    ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const auto held = ReadWithin(path, releaseByWriting);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->empty());
    char buffer[64] = {};
    // All 19 bytes are still there for the test's own reader, so ReadIniFile took none of them.
    EXPECT_EQ(read(reader, buffer, sizeof buffer), static_cast<ssize_t>(text.size()));
    close(writer);
    close(reader);
}

TEST_F(ConfigFile, DevicesReadAsNoFileAndLinksToFilesAsTheFile) {
    EXPECT_TRUE(ReadIniFile(L"/dev/zero").empty());  // endless: would otherwise be read until memory runs out
    const auto target = folder_.path() / "real.ini";
    WriteBytes(target, "[Game]\nTitle=Linked\n");
    const auto link = folder_.path() / "config.ini";
    // A link is judged by what it leads to, so a link to a regular file is read.
    std::filesystem::create_symlink(target, link);
    ApplyConfig(ReadIniFile(link.wstring()));
    EXPECT_EQ(gAppConfig.gameTitle, L"Linked");
}
#endif

TEST(TrimWhitespace, RemovesOnlySpaceTabCarriageReturnAndLineFeed) {
    EXPECT_EQ(TrimWhitespace(L" \t\r\n a b \r\n\t "), L"a b");
    EXPECT_EQ(TrimWhitespace(L" \t\r\n"), L"");
    EXPECT_EQ(TrimWhitespace(L"\u3000a\u00A0"), L"\u3000a\u00A0");
    // Vertical tab and form feed stay, although iswspace would count them as blanks.
    EXPECT_EQ(TrimWhitespace(L"\va\f"), L"\va\f");
}

// The real path: config.ini beside the running executable.
TEST(LoadConfig, ReadsConfigIniBesideTheExecutable) {
    ResetFakes();
    const std::filesystem::path folder(GetExeDirectory());
    // Confirms that this is the folder of the test program before a file is written into it.
    ASSERT_TRUE(std::filesystem::exists(folder / "config_tests") || std::filesystem::exists(folder / "config_tests.exe"))
        << folder;
    const auto path = folder / "config.ini";
    WriteBytes(path, "[Game]\nTitle=Beside\nWidth=1280\nHeight=720\n");
    LoadConfig();
    // Removed right after loading, so that no later run finds it beside the executable.
    std::filesystem::remove(path);
    EXPECT_EQ(gAppConfig.gameTitle, L"Beside");
    EXPECT_EQ(gAppConfig.gameWidth, 1280);
    EXPECT_EQ(gAppConfig.gameHeight, 720);
}

}  // namespace

namespace {

// The shipped example documents the defaults and is itself a valid file that changes nothing.
TEST(ConfigExample, IsAValidFileThatKeepsEveryDefault) {
    ResetFakes();
    const IniKeys keys = ReadIniFile((std::filesystem::path(KAVRI_TEST_DATA) / ".." / ".." / "resources" /
                                      "config.ini.example").wstring());
    for (const wchar_t* key : {L"Game.Url", L"Game.Title", L"Game.Width", L"Game.Height",
                               L"Security.ExternalHostWhitelist"}) {
        EXPECT_EQ(keys.count(key), 1u) << Utf8FromWide(key);
    }
    ApplyConfig(keys);
    const AppConfig defaults;
    EXPECT_EQ(gAppConfig.gameUrl, defaults.gameUrl);
    EXPECT_EQ(gAppConfig.gameTitle, defaults.gameTitle);
    EXPECT_EQ(gAppConfig.gameWidth, defaults.gameWidth);
    EXPECT_EQ(gAppConfig.gameHeight, defaults.gameHeight);
    EXPECT_EQ(gAppConfig.allowedHosts, std::set<std::wstring>{});
}

}  // namespace
