/*
 * Checks how a failed browser start is turned into a cause, a message box and log lines. The stage
 * and the code together choose the cause; the fixture tests then run a start, report its failure
 * as the backend would, and compare what the fake window and the log file hold. The code goes to
 * the log as a signed decimal, while a box that names it uses hexadecimal. Each scenario needs
 * SetUp first, because the expected boxes and log lines are complete lists.
 */
#include <gtest/gtest.h>

#include "base/shell_state.h"
#include "base/text.h"
#include "browser/browser_lifecycle.h"
#include "browser/start_failure.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

// These literals do not fit a signed 32-bit integer, so the cast turns them into the negative
// values the log shows: 0x80004005 becomes -2147467259.
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);             // E_FAIL
constexpr std::int32_t kNotSupported = static_cast<std::int32_t>(0x80070032);     // ERROR_NOT_SUPPORTED
constexpr std::int32_t kNotInitialized = static_cast<std::int32_t>(0x800401F0);   // CO_E_NOTINITIALIZED
constexpr std::int32_t kSharingViolation = static_cast<std::int32_t>(0x80070020); // ERROR_SHARING_VIOLATION
constexpr std::int32_t kInvalidWindow = static_cast<std::int32_t>(0x80070578);    // ERROR_INVALID_WINDOW_HANDLE

// The three stages at which a WebView2 start can fail; the same code may have a different cause at
// each.
constexpr auto kRefused = BrowserStartFailure::EngineRefused;
constexpr auto kEnvironment = BrowserStartFailure::EngineFailed;
constexpr auto kControl = BrowserStartFailure::ControlFailed;

// Expected back word for word, in brackets in the log and on a line of its own in the box.
const wchar_t kFolder[] = L"C:\\Users\\player\\AppData\\Local\\KavriGameClient\\WebView2";

// Looking at the code alone would not do. The invalid-state code means a data folder in use when
// the engine refuses or its environment completes with it, but nothing documented at the
// controller. A code of 0 must give a result too, since a start can fail without an error code.
TEST(StartFailureCause, EachDocumentedCodeAtItsStage) {
    const struct {
        const char* name;
        BrowserStartFailure stage;
        std::int32_t code;
        StartFailureCause cause;
    } cases[] = {
        // Refused at once by the loader or the host.
        {"no runtime", kRefused, kRuntimeNotFoundCode, StartFailureCause::RuntimeMissing},
        {"no loader beside the exe", kRefused, kLoaderNotFoundCode, StartFailureCause::RuntimeMissing},
        {"loader without its function", kRefused, kLoaderFunctionNotFoundCode, StartFailureCause::RuntimeMissing},
        {"runtime uninstalled", kRefused, kRuntimeUninstalledCode, StartFailureCause::RuntimeMissing},
        {"folder denied or locked", kRefused, kAccessDeniedCode, StartFailureCause::DataFolderNotWritable},
        {"disk full", kRefused, kDiskFullCode, StartFailureCause::DiskFull},
        {"folder in use with other options", kRefused, kInvalidStateCode, StartFailureCause::DataFolderInUse},
        {"out of memory", kRefused, kOutOfMemoryCode, StartFailureCause::OutOfMemory},
        // The environment's completion.
        {"completion: folder denied", kEnvironment, kAccessDeniedCode, StartFailureCause::DataFolderNotWritable},
        {"completion: disk full", kEnvironment, kDiskFullCode, StartFailureCause::DiskFull},
        {"completion: folder in use", kEnvironment, kInvalidStateCode, StartFailureCause::DataFolderInUse},
        {"completion: runtime uninstalled", kEnvironment, kRuntimeUninstalledCode, StartFailureCause::RuntimeMissing},
        {"completion: out of memory", kEnvironment, kOutOfMemoryCode, StartFailureCause::OutOfMemory},
        // The controller: the folder and the disk are named there too.
        {"controller: folder denied", kControl, kAccessDeniedCode, StartFailureCause::DataFolderNotWritable},
        {"controller: disk full", kControl, kDiskFullCode, StartFailureCause::DiskFull},
        {"controller: out of memory", kControl, kOutOfMemoryCode, StartFailureCause::OutOfMemory},
        // Codes that mean something else at another stage keep that stage's message.
        {"completion: file not found", kEnvironment, kRuntimeNotFoundCode, StartFailureCause::Undocumented},
        {"controller: invalid state", kControl, kInvalidStateCode, StartFailureCause::Undocumented},
        {"controller: file not found", kControl, kRuntimeNotFoundCode, StartFailureCause::Undocumented},
        // Codes the documentation does not name for a player to act on.
        {"E_FAIL", kRefused, kFail, StartFailureCause::Undocumented},
        {"not supported", kRefused, kNotSupported, StartFailureCause::Undocumented},
        {"COM not initialised", kRefused, kNotInitialized, StartFailureCause::Undocumented},
        {"sharing violation", kRefused, kSharingViolation, StartFailureCause::Undocumented},
        {"invalid window", kControl, kInvalidWindow, StartFailureCause::Undocumented},
        {"timed out", kEnvironment, kStartTimedOutCode, StartFailureCause::Undocumented},
        {"success without environment", kEnvironment, 0, StartFailureCause::Undocumented},
        {"refused with a success code", kRefused, 0, StartFailureCause::Undocumented},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartFailureCauseOf(c.stage, c.code), c.cause) << c.name;
    }
}

// Starts each test with reset fakes, an empty log and a known data folder. The cause table calls
// SetUp again for each row, so that a row sees only its own box and log lines.
class StartFailureTold : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
        // Set before the start, so that messages about the folder have a path to name; the test
        // without a folder clears it again.
        gShellState.profileFolder = kFolder;
    }
    ScratchFolder folder_;
};

// What the player reads and what the log holds, for each cause, through the start-up as the backend reports it.
TEST_F(StartFailureTold, EachCauseHasItsOwnBoxAndLogLine) {
    // Goes only with the causes that concern the folder: not writable, disk full and in use. Boxes
    // for a missing runtime, lack of memory or an undocumented code do not carry it.
    const std::wstring folderLine = std::wstring(L"\n\n游戏数据文件夹：") + kFolder;
    // The log is read back as bytes, so the path is expected there in UTF-8.
    const std::string folder = Utf8FromWide(kFolder);
    // The first log line is built from the step and the code. A second line follows when the
    // folder, the disk or memory is to blame, and a missing runtime or an undocumented code adds
    // none. For undocumented codes the stage picks the box: a refusal names the code in
    // hexadecimal, as with 0x80070032 for the logged -2147024846, while the environment and the
    // controller each have a fixed message.
    const struct {
        const char* name;
        BrowserStartFailure stage;
        const wchar_t* step;
        std::int32_t code;
        std::vector<std::string> log;
        std::wstring box;
    } cases[] = {
        {"no runtime", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kRuntimeNotFoundCode,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147024894"},
         L"未找到 WebView2 Runtime。请重新运行安装程序。"},
        {"folder denied or locked", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kAccessDeniedCode,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147024891",
          "WebView2 user data folder is locked or not writable (" + folder + "): -2147024891"},
         L"无法写入游戏数据文件夹，游戏无法启动。该文件夹可能被杀毒软件锁定，或当前用户没有写入权限。"
         L"请在杀毒软件中允许本程序访问该文件夹，或检查文件夹的权限，然后重启应用。" + folderLine},
        {"disk full", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kDiskFullCode,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147024784",
          "Disk full for the WebView2 user data folder (" + folder + "): -2147024784"},
         L"磁盘空间不足，游戏无法启动。请清理游戏数据文件夹所在的磁盘，然后重启应用。" + folderLine},
        {"folder in use with other options", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kInvalidStateCode,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147019873",
          "WebView2 user data folder in use with other options (" + folder + "): -2147019873"},
         L"游戏数据文件夹正被另一个程序以不同的设置使用，游戏无法启动。请关闭该程序或重启电脑，然后重启应用。" +
             folderLine},
        {"out of memory", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kOutOfMemoryCode,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147024882", "Out of memory for WebView2: -2147024882"},
         L"内存不足，无法启动 WebView2。请关闭其他程序，然后重启应用。"},
        {"refused for an undocumented reason", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kFail,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147467259"},
         L"WebView2 启动失败（错误代码 0x80004005）。请重启应用；如果问题仍然存在，请修复 Microsoft Edge WebView2 "
         L"Runtime。"},
        {"refused: not supported", kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kNotSupported,
         {"CreateCoreWebView2EnvironmentWithOptions failed: -2147024846"},
         L"WebView2 启动失败（错误代码 0x80070032）。请重启应用；如果问题仍然存在，请修复 Microsoft Edge WebView2 "
         L"Runtime。"},
        {"completion: folder denied", kEnvironment, L"WebView2 environment initialization", kAccessDeniedCode,
         {"WebView2 environment initialization failed: -2147024891",
          "WebView2 user data folder is locked or not writable (" + folder + "): -2147024891"},
         std::wstring(kDataFolderNotWritableMessage) + folderLine},
        {"completion: undocumented", kEnvironment, L"WebView2 environment initialization", kFail,
         {"WebView2 environment initialization failed: -2147467259"}, kEnvironmentFailedMessage},
        {"controller: disk full", kControl, L"WebView2 controller initialization", kDiskFullCode,
         {"WebView2 controller initialization failed: -2147024784",
          "Disk full for the WebView2 user data folder (" + folder + "): -2147024784"},
         std::wstring(kDiskFullMessage) + folderLine},
        {"controller: invalid state", kControl, L"WebView2 controller initialization", kInvalidStateCode,
         {"WebView2 controller initialization failed: -2147019873"}, kControllerFailedMessage},
    };
    for (const auto& c : cases) {
        SetUp();
        // The failure is reported into a start that has already been made, the order in which a
        // backend would do it.
        StartBrowser();
        OnBrowserStartFailed(c.stage, c.step, c.code);
        EXPECT_EQ(LogMessages(), c.log) << c.name;
        // The fake joins title and text with a bar. The list must hold exactly this entry, so a
        // second box for the same failure would show up here.
        EXPECT_EQ(gFakeWindow.errorBoxes, std::vector<std::wstring>{std::wstring(L"启动失败|") + c.box}) << c.name;
        // The two lists cannot tell which came first; this flag checks that the cause is on record
        // by the time the player sees the box.
        EXPECT_TRUE(gFakeWindow.logWrittenBeforeLastBox) << c.name;
    }
}

// Nothing but a missing runtime or loader says the runtime was not found; an undocumented code is named instead.
TEST_F(StartFailureTold, OnlyAMissingRuntimeSaysSo) {
    // The zero is spelled with its type because all elements of the list must share one type for
    // the loop to deduce.
    for (const std::int32_t code : {kFail, kNotSupported, kNotInitialized, kSharingViolation, kAccessDeniedCode,
                                    kDiskFullCode, kInvalidStateCode, kOutOfMemoryCode, std::int32_t{0}}) {
        // The message depends only on the arguments, so it can be asked for without a start or a
        // reported failure.
        const std::wstring box = StartFailureMessage(kRefused, code, kFolder);
        // The search includes the words for "not found", since the message for undocumented codes
        // rightly mentions the WebView2 Runtime when it suggests a repair. The second search
        // covers the advice to run the installer again.
        EXPECT_EQ(box.find(L"未找到 WebView2 Runtime"), std::wstring::npos) << code;
        EXPECT_EQ(box.find(L"重新运行安装程序"), std::wstring::npos) << code;
    }
    // The code that replaces the claim has eight upper-case digits, padded with zeros, so that
    // even 0 appears as 0x00000000.
    EXPECT_NE(StartFailureMessage(kRefused, kNotInitialized, kFolder).find(L"0x800401F0"), std::wstring::npos);
    EXPECT_NE(StartFailureMessage(kRefused, 0, kFolder).find(L"0x00000000"), std::wstring::npos);
}

// The system's own engine that never came up says nothing of WebView2: there is no runtime of ours to repair.
TEST_F(StartFailureTold, TheSystemEngineNamesNoWebView2) {
    StartBrowser();
    // The timeout code stays out of this box and is found only in the log, as -2147023436, with no
    // second line for a cause.
    OnBrowserStartFailed(BrowserStartFailure::SystemEngineFailed, L"WebKitGTK start", kStartTimedOutCode);
    EXPECT_EQ(gFakeWindow.errorBoxes, std::vector<std::wstring>{std::wstring(L"启动失败|") +
                                                                 L"游戏引擎未能启动。请重启应用；如果问题仍然存在，请重新安装本程序。"});
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"WebKitGTK start failed: -2147023436"});
}

// With no data folder of its own the runtime takes its default one: the message then names none.
TEST_F(StartFailureTold, NoFolderNamedWhenThereIsNone) {
    // Has to come after SetUp, which fills in the folder, and before the failure is reported, when
    // the message is put together.
    gShellState.profileFolder.clear();
    StartBrowser();
    OnBrowserStartFailed(kRefused, L"CreateCoreWebView2EnvironmentWithOptions", kAccessDeniedCode);
    EXPECT_EQ(gFakeWindow.errorBoxes, std::vector<std::wstring>{std::wstring(L"启动失败|") +
                                                                 kDataFolderNotWritableMessage});
    // Only the last line is compared, as that is the one naming the folder; without a path the
    // brackets go as well. The step's own line is covered by the table above.
    EXPECT_EQ(LogMessages().back(), "WebView2 user data folder is locked or not writable: -2147024891");
}

}  // namespace
