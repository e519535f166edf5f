// Closing the window: the page is hidden and unloaded first, then the window goes, when the page is done or when
// the bound passes, whichever comes first; further requests while the page unloads change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/close_sequence.h"
#include "app/shell_state.h"
#include "browser/failure_page.h"
#include "browser/browser_events.h"
#include "browser/browser_lifecycle.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"
#include "window/commands.h"

namespace {

class CloseSequence : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
        StartBrowser();
        CompleteFakeStart();
        JudgeNavigationEnd(NavigationOutcome::Succeeded, 0);
        gFakeBrowser = FakeBrowser{};
        gFakeWindow.calls.clear();
    }
    ScratchFolder folder_;
};

const std::vector<std::wstring> kUnloading = {L"start close timer 1000"};
const std::vector<std::wstring> kDestroyed = {L"start close timer 1000", L"destroy"};

TEST_F(CloseSequence, ARequestUnloadsThePageAndKeepsTheWindowUntilThePageIsDone) {
    OnCloseRequested();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"UnloadPage"});
    EXPECT_EQ(gFakeWindow.calls, kUnloading);
    EXPECT_EQ(gShellState.closeStage, CloseStage::UnloadingPage);

    OnPageUnloaded();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    // The window's destruction closes the control, after the unload.
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"UnloadPage", L"Close"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{});
}

TEST_F(CloseSequence, APageThatNeverUnloadsClosesWhenTheBoundPasses) {
    OnCloseRequested();
    OnCloseTimerElapsed();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"UnloadPage", L"Close"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Page did not unload in time; closing"});
}

// What arrives after the decision, in any order, changes nothing more.
TEST_F(CloseSequence, LateReportsAndRepeatedRequestsChangeNothing) {
    struct Case {
        const char* name;
        std::vector<void (*)()> after;  // up-calls after the first request
        std::vector<std::wstring> windowCalls;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"second request while unloading", {&OnCloseRequested}, kUnloading, {}},
        {"second request, then unloaded", {&OnCloseRequested, &OnPageUnloaded}, kDestroyed, {}},
        {"unloaded, then the bound", {&OnPageUnloaded, &OnCloseTimerElapsed}, kDestroyed, {}},
        {"the bound, then unloaded", {&OnCloseTimerElapsed, &OnPageUnloaded},
         kDestroyed, {"Page did not unload in time; closing"}},
        {"unloaded twice", {&OnPageUnloaded, &OnPageUnloaded}, kDestroyed, {}},
        {"request after the window went", {&OnPageUnloaded, &OnCloseRequested}, kDestroyed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove(std::filesystem::path(gShellState.logPath));
        OnCloseRequested();
        for (auto* upCall : c.after) upCall();
        EXPECT_EQ(gFakeWindow.calls, c.windowCalls);
        EXPECT_EQ(std::count(gFakeBrowser.calls.begin(), gFakeBrowser.calls.end(), L"UnloadPage"), 1);
        EXPECT_EQ(LogMessages(), c.log);
    }
}

TEST_F(CloseSequence, WithoutABrowserTheWindowGoesAtOnce) {
    // A start-up that failed leaves an empty window: there is no page to unload.
    ResetFakes();
    OnCloseRequested();
    EXPECT_EQ(gFakeWindow.calls, std::vector<std::wstring>{L"destroy"});
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{});
}

TEST_F(CloseSequence, APageProcessThatDiesWhileUnloadingEndsTheWaitAndBringsNothingBack) {
    OnCloseRequested();
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    // No new control is started and no failure page shows.
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"UnloadPage", L"Close"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"WebView2 process failed: 0"});
}

}  // namespace
