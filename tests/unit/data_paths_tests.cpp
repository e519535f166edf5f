/*
 * Checks how paths are joined, how the data folder is found and created, and what PrepareShell
 * leaves behind at the start. SetUpDataFolder takes the folder that GetLocalAppDataFolder finds,
 * or nullopt, and its results are read back from the global gShellState, so tests that use it call
 * ResetFakes first. Outside Windows the lookup depends on XDG_DATA_HOME and HOME, which belong to
 * the whole process; a test that changes them has to put them back for the tests after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/shell_startup.h"
#include "base/data_paths.h"
#include "base/shell_state.h"
#include "browser/rendering.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

TEST(JoinPath, OneSeparatorUnlessTheLeftPartEndsWithOne) {
#ifdef _WIN32
    EXPECT_EQ(JoinPath(L"C:\\Users\\p\\AppData\\Local", L"KavriGameClient"), L"C:\\Users\\p\\AppData\\Local\\KavriGameClient");
    // A drive root already ends with its separator, so none is added.
    EXPECT_EQ(JoinPath(L"C:\\", L"KavriGameClient"), L"C:\\KavriGameClient");
    // On Windows a forward slash counts as a separator too, and it is kept as written.
    EXPECT_EQ(JoinPath(L"C:/x/", L"y"), L"C:/x/y");
#else
    EXPECT_EQ(JoinPath(L"/home/p/.local/share", L"KavriGameClient"), L"/home/p/.local/share/KavriGameClient");
    EXPECT_EQ(JoinPath(L"/", L"KavriGameClient"), L"/KavriGameClient");
    EXPECT_EQ(JoinPath(L"/a\\", L"b"), L"/a\\/b");  // a backslash is an ordinary character here
#endif
}

TEST(SetUpDataFolder, CreatesTheFolderAndSetsBothPaths) {
    ResetFakes();
    ScratchFolder folder;
    const std::wstring base = folder.Wide(L"deep") + L"/er";  // missing levels are created too
    SetUpDataFolder(base);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(JoinPath(base, L"KavriGameClient"))));
    // The expected paths are built with JoinPath too, so this pins the folder names and their
    // nesting, while the JoinPath tests pin the separators.
    EXPECT_EQ(gShellState.profileFolder, JoinPath(JoinPath(base, L"KavriGameClient"), L"WebView2"));
    EXPECT_EQ(gShellState.logPath, JoinPath(JoinPath(base, L"KavriGameClient"), L"client.log"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(gShellState.profileFolder)));  // the browser makes it
}

TEST(SetUpDataFolder, UnknownFolderLeavesBothPathsEmpty) {
    ResetFakes();
    // GetLocalAppDataFolder gives nullopt when it finds no folder. The paths must then stay empty,
    // not become relative ones that would land in the working directory.
    SetUpDataFolder(std::nullopt);
    EXPECT_TRUE(gShellState.profileFolder.empty());
    EXPECT_TRUE(gShellState.logPath.empty());
}

#ifndef _WIN32
// Null removes the variable, which the cases below tell apart from setting it to an empty string.
void SetEnv(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

TEST(GetLocalAppDataFolder, XdgDataHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the loop, because setenv and unsetenv may invalidate what getenv returned.
    // Afterwards savedXdg and savedHome serve only to tell whether the variable was set.
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";
    const struct {
        const char* xdg;
        const char* home;
        std::optional<std::wstring> folder;
    } cases[] = {
        {"/data/xdg", "/home/p", L"/data/xdg"},
        {nullptr, "/home/p", L"/home/p/.local/share"},
        {"", "/home/p/", L"/home/p/.local/share"},
        {"relative/path", "/home/p", L"/home/p/.local/share"},  // a relative XDG_DATA_HOME is to be ignored
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
    };
    // Both variables are set or removed for every row, so nothing carries over from the row before
    // or from the machine's own environment.
    for (const auto& c : cases) {
        SetEnv("XDG_DATA_HOME", c.xdg);
        SetEnv("HOME", c.home);
        EXPECT_EQ(GetLocalAppDataFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    SetEnv("XDG_DATA_HOME", savedXdg ? xdg.c_str() : nullptr);
    SetEnv("HOME", savedHome ? home.c_str() : nullptr);
}

TEST(PrepareShell, FirstShapeDataFolderAndFirstLogLine) {
    ResetFakes();
    ScratchFolder folder;
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    PrepareShell();
    // The variable is needed only while PrepareShell looks up the folder; the checks below read
    // gShellState and the log.
    SetEnv("XDG_DATA_HOME", savedXdg ? xdg.c_str() : nullptr);

    EXPECT_FALSE(gShellState.isLandscape);
    // 0.5625 is 9 / 16, width over height of an upright window.
    EXPECT_DOUBLE_EQ(gShellState.aspectRatio, 0.5625);
    EXPECT_EQ(gShellState.logPath, folder.Wide() + L"/KavriGameClient/client.log");
    // The rendering choice follows, once (what it says depends on this machine's GPU: tests/unit/rendering_tests.cpp).
    const std::wstring rendering = RenderingLogLine(DecideRendering(FindGpu()));
    // Copies character by character, which is right only while the line is plain ASCII.
    const std::string renderingLine(rendering.begin(), rendering.end());
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Application starting", renderingLine}));
    EXPECT_EQ(gShellState.rendering, DecideRendering(FindGpu()));
}
#else
TEST(GetLocalAppDataFolder, IsTheLocalAppDataKnownFolder) {
    const auto folder = GetLocalAppDataFolder();
    // ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(*folder)));
    EXPECT_NE(folder->find(L"AppData\\Local"), std::wstring::npos) << std::filesystem::path(*folder).string();
}
#endif

}  // namespace
