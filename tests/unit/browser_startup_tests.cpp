#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "browser/browser_startup.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);  // E_FAIL
constexpr std::int32_t kFileNotFound = static_cast<std::int32_t>(0x80070002);

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
        gShellState.profileFolder = L"/data/KavriGameClient/WebView2";
        gFakeWindow.client = {0, 0, 450, 800};
    }
    ScratchFolder folder_;
};

TEST_F(Startup, AllThreeStagesThenTheSetUpInOrderAndTheGame) {
    InitWebView();
    EXPECT_EQ(gFakeBrowser.lastProfileFolder, L"/data/KavriGameClient/WebView2");
    EXPECT_EQ(gFakeBrowser.lastBrowserArguments, L"--disable-features=msEdgeSidebarV2");
    EXPECT_EQ(OnEnvironmentCreated(0, true), 0);
    EXPECT_EQ(OnControllerCreated(0, true), 0);
    EXPECT_EQ(gFakeBrowser.calls,
              (std::vector<std::wstring>{L"CreateEnvironment", L"CreateController", L"StoreController", L"SetBounds",
                                         L"AcceleratorKeyHandler", L"DisableDefaultFeatures", L"AddScript",
                                         L"NewWindowHandler", L"NavigationStartingHandler",
                                         L"NavigationCompletedHandler", L"WebMessageHandler", L"ProcessFailedHandler",
                                         L"Navigate"}));
    EXPECT_EQ(gFakeBrowser.bounds.front(), (Rect{0, 0, 450, 800}));
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{gAppConfig.gameUrl});
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(Startup, EachStageFailureLogsThenShowsItsBox) {
    const struct {
        const char* name;
        std::int32_t environmentResult;
        std::int32_t environmentCode;
        bool hasEnvironment;
        std::int32_t controllerCode;
        bool hasController;
        std::string log;
        std::wstring box;
    } cases[] = {
        {"loader refuses", kFileNotFound, 0, true, 0, true,
         "CreateCoreWebView2EnvironmentWithOptions failed: -2147024894", kRuntimeNotFoundMessage},
        {"environment fails", 0, kFail, true, 0, true, "WebView2 environment initialization failed: -2147467259",
         kEnvironmentFailedMessage},
        {"success without environment", 0, 0, false, 0, true, "WebView2 environment initialization failed: 0",
         kEnvironmentFailedMessage},
        {"controller fails", 0, 0, true, kFail, true, "WebView2 controller initialization failed: -2147467259",
         kControllerFailedMessage},
        {"success without controller", 0, 0, true, 0, false, "WebView2 controller initialization failed: 0",
         kControllerFailedMessage},
    };
    for (const auto& c : cases) {
        SetUp();
        gFakeBrowser.createEnvironmentResult = c.environmentResult;
        InitWebView();
        if (c.environmentResult >= 0) {
            const std::int32_t environmentReturn = OnEnvironmentCreated(c.environmentCode, c.hasEnvironment);
            if (c.environmentCode >= 0 && c.hasEnvironment) {
                EXPECT_EQ(OnControllerCreated(c.controllerCode, c.hasController), c.controllerCode) << c.name;
            } else {
                EXPECT_EQ(environmentReturn, c.environmentCode) << c.name;
            }
        }
        EXPECT_EQ(LogMessages(), std::vector<std::string>{c.log}) << c.name;
        EXPECT_EQ(gFakeBrowser.messageBoxes, std::vector<std::wstring>{c.box}) << c.name;
        EXPECT_EQ(gFakeBrowser.calls.back(), L"MessageBox") << c.name;
        EXPECT_EQ(gShellState.controller, nullptr) << c.name;
        EXPECT_TRUE(gFakeBrowser.navigations.empty()) << c.name;
    }
}

TEST_F(Startup, RefusedControllerRequestIsNeitherLoggedNorShown) {
    gFakeBrowser.createControllerResult = kFail;
    InitWebView();
    EXPECT_EQ(OnEnvironmentCreated(0, true), kFail);
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_TRUE(gFakeBrowser.messageBoxes.empty());
}

TEST_F(Startup, EmptyProfileFolderIsPassedAsEmptyText) {
    gShellState.profileFolder.clear();
    InitWebView();
    EXPECT_EQ(gFakeBrowser.lastProfileFolder, L"");
}

TEST(StartupTexts, CaptionAndMessages) {
    EXPECT_EQ(std::wstring(kStartupFailureCaption), L"启动失败");
    EXPECT_EQ(std::wstring(kRuntimeNotFoundMessage), L"未找到 WebView2 Runtime。请重新运行安装程序。");
}

}  // namespace
