#include <gtest/gtest.h>

#include <algorithm>

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/browser_memory.h"
#include "browser/failure_page.h"
#include "browser/page_bridge.h"
#include "browser/storage_settle.h"
#include "browser/visibility_once.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"
#include "window/geometry.h"

namespace {

// The cast keeps the bits and makes the value negative, which is how the log prints it: 0x80004005
// becomes -2147467259, and 0x80070002 below becomes -2147024894.
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);  // E_FAIL
constexpr std::int32_t kFileNotFound = static_cast<std::int32_t>(0x80070002);

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, so the folder and client size set below are what the test sees.
        ResetFakes();
        LogInto(folder_);
        gShellState.profileFolder = L"/data/KavriGameClient/WebView2";
        gFakeWindow.client = {0, 0, 450, 800};
    }
    ScratchFolder folder_;
};

TEST_F(Startup, TheControlIsAskedForWithProfileAndScriptThenPlacedThenGivenTheGame) {
    StartBrowser();
    ASSERT_EQ(gFakeBrowser.starts.size(), 1u);
    EXPECT_EQ(gFakeBrowser.starts[0].profileFolder, L"/data/KavriGameClient/WebView2");
    // The count of the page's saves first, then the shape's report, in every top document.
    EXPECT_EQ(gFakeBrowser.starts[0].documentScript,
              std::wstring(kVisibilityOnceScript) + L"\n" + kStorageSettleScript);
    EXPECT_EQ(gFakeBrowser.starts[0].pageScript, kOrientationScript);
    // Window sizes before the control exists reach nothing.
    FitBrowserToWindow();
    EXPECT_TRUE(gFakeBrowser.bounds.empty());
    CompleteFakeStart();
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"Start", L"SetBounds", L"Focus", L"Navigate"}));
    EXPECT_EQ(gFakeBrowser.bounds.front(), (Rect{0, 0, 450, 800}));
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{gAppConfig.gameUrl});
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_TRUE(gFakeWindow.errorBoxes.empty());
}

TEST_F(Startup, EachStageFailureLogsThenShowsItsBox) {
    const struct {
        const char* name;
        BrowserStartFailure failure;
        const wchar_t* step;  // as the backend names it
        std::int32_t code;
        std::string log;
        std::wstring box;
    } cases[] = {
        {"loader refuses", BrowserStartFailure::EngineRefused, L"CreateCoreWebView2EnvironmentWithOptions", kFileNotFound,
         "CreateCoreWebView2EnvironmentWithOptions failed: -2147024894", kRuntimeNotFoundMessage},
        {"environment fails", BrowserStartFailure::EngineFailed, L"WebView2 environment initialization", kFail,
         "WebView2 environment initialization failed: -2147467259", kEnvironmentFailedMessage},
        {"success without environment", BrowserStartFailure::EngineFailed, L"WebView2 environment initialization", 0,
         "WebView2 environment initialization failed: 0", kEnvironmentFailedMessage},
        {"controller request refused", BrowserStartFailure::ControlFailed, L"CreateCoreWebView2Controller", kFail,
         "CreateCoreWebView2Controller failed: -2147467259", kControllerFailedMessage},
        {"controller fails", BrowserStartFailure::ControlFailed, L"WebView2 controller initialization", kFail,
         "WebView2 controller initialization failed: -2147467259", kControllerFailedMessage},
        {"success without controller", BrowserStartFailure::ControlFailed, L"WebView2 controller initialization", 0,
         "WebView2 controller initialization failed: 0", kControllerFailedMessage},
    };
    for (const auto& c : cases) {
        SetUp();
        StartBrowser();
        OnBrowserStartFailed(c.failure, c.step, c.code);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{c.log}) << c.name;
        EXPECT_EQ(StartupFailureBoxes(), std::vector<std::wstring>{c.box}) << c.name;
        EXPECT_EQ(gFakeWindow.errorBoxes, std::vector<std::wstring>{std::wstring(L"启动失败|") + c.box}) << c.name;
        EXPECT_TRUE(gFakeWindow.logWrittenBeforeLastBox) << c.name;
        EXPECT_FALSE(HasBrowser()) << c.name;
        EXPECT_TRUE(gFakeBrowser.navigations.empty()) << c.name;
        // The window stays, and nothing is retried.
        EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"Start"}) << c.name;
    }
}

// Runtimes that never complete a stage's callback are known: past the bound the start fails as any failed start does,
// with the stage it waited on, and a stage that completes later goes no further.
TEST_F(Startup, AStartThatNeverCompletesFailsAtItsBoundWithItsStage) {
    const struct {
        const char* name;
        BrowserStartFailure failure;
        const wchar_t* step;
        const char* log;
        const wchar_t* box;
    } cases[] = {
        {"environment", BrowserStartFailure::EngineFailed, L"WebView2 environment initialization",
         "WebView2 environment initialization failed: -2147023436", kEnvironmentFailedMessage},
        {"controller", BrowserStartFailure::ControlFailed, L"WebView2 controller initialization",
         "WebView2 controller initialization failed: -2147023436", kControllerFailedMessage},
    };
    for (const auto& c : cases) {
        SetUp();
        gFakeBrowser.waitingStep = {c.failure, c.step};
        StartBrowser();
        EXPECT_EQ(gFakeBrowser.startBoundMs, kBrowserStartBoundMs) << c.name;
        OnTimerElapsed(CoreTimer::StartBound);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{c.log}) << c.name;
        EXPECT_EQ(StartupFailureBoxes(), std::vector<std::wstring>{c.box}) << c.name;
        EXPECT_FALSE(MayBrowserStartContinue()) << c.name << ": a stage that completes late goes no further";
        OnTimerElapsed(CoreTimer::StartBound);
        EXPECT_EQ(LogMessages().size(), 1u) << c.name << ": one failure";
    }
}

// The control is in the window but its set-up (the page script) never completes: the failure page, whose retry loads
// the game; a set-up that completes later loads it too. A start that completes stops its bound.
TEST_F(Startup, AControlWhoseSetUpNeverCompletesShowsTheFailurePage) {
    gFakeBrowser.waitingStep = {BrowserStartFailure::ControlFailed, L"AddScriptToExecuteOnDocumentCreated"};
    StartBrowser();
    OnBrowserCreated();
    OnTimerElapsed(CoreTimer::StartBound);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"AddScriptToExecuteOnDocumentCreated failed: -2147023436"});
    EXPECT_TRUE(StartupFailureBoxes().empty());
    ASSERT_EQ(gFakeBrowser.navigations.size(), 1u);
    EXPECT_TRUE(gFakeBrowser.navigations.back().starts_with(L"markup:")) << "the failure page";
    EXPECT_TRUE(MayBrowserStartContinue());
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);  // the failure page shows
    OnBrowserStarted();
    EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl);

    SetUp();
    StartBrowser();
    CompleteFakeStart();
    EXPECT_EQ(gFakeBrowser.startBoundMs, 0) << "the bound stops with the start";
    OnTimerElapsed(CoreTimer::StartBound);
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(Startup, EmptyProfileFolderIsPassedAsEmptyText) {
    // An empty folder must not stop the start or be replaced by a path of the shell's own.
    gShellState.profileFolder.clear();
    StartBrowser();
    EXPECT_EQ(gFakeBrowser.starts.back().profileFolder, L"");
}

TEST_F(Startup, ClosingTheWindowClosesTheControlOnce) {
    CloseBrowser();
    EXPECT_TRUE(gFakeBrowser.calls.empty()) << "no control, nothing to close";
    StartBrowser();
    CompleteFakeStart();
    CloseBrowser();
    CloseBrowser();
    EXPECT_EQ(gFakeBrowser.calls.back(), L"Close");
    // The second CloseBrowser finds no control left, so the count stays at one.
    EXPECT_EQ(std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), L"Close"), 1);
}

TEST(StartupTexts, CaptionAndMessages) {
    EXPECT_EQ(std::wstring(kStartupFailureCaption), L"启动失败");
    EXPECT_EQ(std::wstring(kRuntimeNotFoundMessage), L"未找到 WebView2 Runtime。请重新运行安装程序。");
}

// The page's memory limit: the operator's when config.ini names one (256 MiB at least, any amount above), else half
// the machine's up to 4 GiB, so a runaway page on a large machine is ended before the machine swaps.
TEST(PageMemoryLimit, TheOperatorsOrHalfTheMachineUpToACeiling) {
    const struct {
        const char* what;
        std::int32_t configured;
        std::int64_t machine;
        std::int32_t limit;
    } cases[] = {
        {"24 GiB machine", 0, 24 * 1024, 4096},
        {"8 GiB machine", 0, 8 * 1024, 4096},
        {"6 GiB machine", 0, 6 * 1024, 3072},
        {"2 GiB machine", 0, 2 * 1024, 1024},
        {"machine unknown", 0, 0, 0},
        {"the operator's 512", 512, 24 * 1024, 512},
        {"the operator raises it", 12288, 24 * 1024, 12288},
        {"the operator's 100 is raised to the floor", 100, 24 * 1024, 256},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryLimitFor(c.configured, c.machine), c.limit) << c.what;
}

}  // namespace
