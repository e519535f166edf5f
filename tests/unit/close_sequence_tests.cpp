// Closing the window: the page is hidden, its saves finish and it is unloaded first, then the window goes, when the
// page is done or when the bound passes, whichever comes first; further requests while the page unloads change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/close_sequence.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/script_dialogs.h"
#include "config/app_config.h"
#include "platform/events.h"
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

// The page is hidden, asked for its saves (a control that cannot ask answers at once) and let go.
const std::vector<std::wstring> kLetGo = {L"SetVisible Hidden", L"AwaitPageStorage", L"UnloadPage"};

std::vector<std::wstring> LetGoThen(const std::vector<std::wstring>& more) {
    std::vector<std::wstring> calls = kLetGo;
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// The window leaves the screen at once; the page has a second to unload, the engine a second and a half after it.
const std::vector<std::wstring> kUnloading = {L"hide", L"start close timer 1000"};
const std::vector<std::wstring> kShuttingDown = {L"hide", L"start close timer 1000", L"start close timer 1500"};
const std::vector<std::wstring> kDestroyed = {L"hide", L"start close timer 1000", L"start close timer 1500",
                                              L"destroy"};

// The engine holds the page's scripts while its dialog waits for the player: the dialog goes first, with the window,
// so the unload can run; with none up nothing is dismissed.
TEST_F(CloseSequence, ADialogThePlayerIsAskedGoesFirst) {
    for (const bool isAsking : {true, false}) {
        SetUp();
        if (isAsking) {
            ASSERT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), ScriptDialogAnswer::AskPlayer);
        }
        OnCloseRequested();
        std::vector<std::wstring> expected = kLetGo;
        if (isAsking) expected.insert(expected.begin(), L"DismissScriptDialog");
        EXPECT_EQ(gFakeBrowser.calls, expected) << (isAsking ? "asking" : "no dialog");
        // Nothing of the page's is answered twice: a dialog that comes now is not shown.
        EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), ScriptDialogAnswer::Dismiss);
        ForgetScriptDialogs();
    }
}

// The session asks whether it may end: nothing closes, the page is hidden; a session that goes on gives the game back,
// shown again, or brought up afresh when the engine ended with the question (or refused to start while it ended).
TEST_F(CloseSequence, ASessionEndThatIsCancelledGivesTheGameBack) {
    OnSessionEndQueried();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{L"SetVisible Hidden"});
    EXPECT_EQ(gShellState.closeStage, CloseStage::Open);
    EXPECT_TRUE(gFakeWindow.calls.empty()) << "the window stays";
    OnSessionEndCancelled();
    EXPECT_EQ(gFakeBrowser.calls, (std::vector<std::wstring>{L"SetVisible Hidden", L"SetVisible Visible"}));

    const struct {
        const char* name;
        void (*engineEnds)();
    } cases[] = {
        {"the engine ends with the question",
         [] { OnProcessFailed(BrowserProcessFailure::BrowserProcessExited); }},
        {"a start refused while the session ends",
         [] {
             OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
             OnBrowserStartFailed(BrowserStartFailure::SessionEnding, L"CreateCoreWebView2EnvironmentWithOptions",
                                  static_cast<std::int32_t>(0x80070270));
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::size_t startsBefore = gFakeBrowser.starts.size();
        OnSessionEndQueried();
        c.engineEnds();
        EXPECT_EQ(gFakeBrowser.starts.size(), startsBefore) << c.name << ": nothing is brought up while it ends";
        EXPECT_FALSE(HasBrowser()) << c.name;
        EXPECT_TRUE(StartupFailureBoxes().empty()) << c.name;
        OnSessionEndCancelled();
        EXPECT_EQ(gFakeBrowser.starts.size(), startsBefore + 1) << c.name << ": the game is brought up again";
        CompleteFakeStart();
        EXPECT_EQ(gFakeBrowser.navigations.back(), gAppConfig.gameUrl) << c.name;
    }
}

TEST_F(CloseSequence, ARequestUnloadsThePageAndKeepsTheWindowUntilThePageIsDone) {
    OnCloseRequested();
    EXPECT_EQ(gFakeBrowser.calls, kLetGo);
    EXPECT_EQ(gFakeWindow.calls, kUnloading);
    EXPECT_EQ(gShellState.closeStage, CloseStage::UnloadingPage);

    OnPageUnloaded();
    // The engine is let go after the unload, and the window waits for it to end.
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
    EXPECT_EQ(gFakeWindow.calls, kShuttingDown);
    EXPECT_EQ(gShellState.closeStage, CloseStage::ShuttingDownEngine);

    OnBrowserShutDown();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{});
}

// A game saves as it is hidden: the page is let go only once those saves are in, within the same bound.
TEST_F(CloseSequence, ThePageGoesOnlyOnceTheSavesBegunAsItWasHiddenAreIn) {
    struct Case {
        const char* name;
        std::vector<void (*)()> after;  // up-calls after the request
        std::vector<std::wstring> browserCalls;
        CloseStage stage;
        std::vector<std::string> log;
    };
    const std::vector<std::wstring> asked = {L"SetVisible Hidden", L"AwaitPageStorage"};
    const std::vector<Case> cases = {
        {"saves still under way", {}, asked, CloseStage::UnloadingPage, {}},
        {"saves in", {&OnPageStorageSettled}, kLetGo, CloseStage::UnloadingPage, {}},
        {"saves in, then unloaded", {&OnPageStorageSettled, &OnPageUnloaded}, LetGoThen({L"ShutDown"}),
         CloseStage::ShuttingDownEngine, {}},
        {"saves in twice", {&OnPageStorageSettled, &OnPageStorageSettled}, kLetGo, CloseStage::UnloadingPage, {}},
        {"saves never in: the bound", {&OnCloseTimerElapsed}, {L"SetVisible Hidden", L"AwaitPageStorage", L"ShutDown"},
         CloseStage::ShuttingDownEngine, {"Page did not unload in time; closing"}},
        {"saves in after the bound", {&OnCloseTimerElapsed, &OnPageStorageSettled},
         {L"SetVisible Hidden", L"AwaitPageStorage", L"ShutDown"}, CloseStage::ShuttingDownEngine,
         {"Page did not unload in time; closing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove(std::filesystem::path(gShellState.logPath));
        gFakeBrowser.isStorageAwaited = true;
        OnCloseRequested();
        for (auto* upCall : c.after) upCall();
        EXPECT_EQ(gFakeBrowser.calls, c.browserCalls);
        EXPECT_EQ(gShellState.closeStage, c.stage);
        EXPECT_EQ(LogMessages(), c.log);
    }
}

TEST_F(CloseSequence, SavesReportedWhileTheWindowIsOpenChangeNothing) {
    OnPageStorageSettled();
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{});
    EXPECT_EQ(gShellState.closeStage, CloseStage::Open);
}

TEST_F(CloseSequence, APageThatCannotBeLetGoOnceItsSavesAreInGoesStraightToTheEngine) {
    gFakeBrowser.isStorageAwaited = true;
    gFakeBrowser.isUnloadRefused = true;
    OnCloseRequested();
    OnPageStorageSettled();
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
    EXPECT_EQ(gShellState.closeStage, CloseStage::ShuttingDownEngine);
}

TEST_F(CloseSequence, AnEngineThatDoesNotEndInTimeIsEndedAndLogged) {
    OnCloseRequested();
    OnPageUnloaded();
    OnCloseTimerElapsed();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown", L"EndProcesses"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Browser did not shut down in time; exiting"});
}

TEST_F(CloseSequence, AnEngineWithNothingToWaitForClosesAtOnce) {
    gFakeBrowser.isShutdownImmediate = true;
    OnCloseRequested();
    OnPageUnloaded();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
    EXPECT_EQ(gShellState.closeStage, CloseStage::Closed);
}

TEST_F(CloseSequence, APageTheControlCannotLetGoGoesStraightToTheEngine) {
    gFakeBrowser.isUnloadRefused = true;
    OnCloseRequested();
    EXPECT_EQ(gFakeWindow.calls, kShuttingDown);
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
}

TEST_F(CloseSequence, APageThatNeverUnloadsClosesWhenTheBoundPasses) {
    OnCloseRequested();
    OnCloseTimerElapsed();
    EXPECT_EQ(gFakeWindow.calls, kShuttingDown);
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Page did not unload in time; closing"});
    OnBrowserShutDown();
    EXPECT_EQ(gFakeWindow.calls, kDestroyed);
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
        {"second request, then unloaded", {&OnCloseRequested, &OnPageUnloaded, &OnBrowserShutDown}, kDestroyed, {}},
        {"second request while the engine ends", {&OnPageUnloaded, &OnCloseRequested}, kShuttingDown, {}},
        {"unloaded, the engine ended, then the bound", {&OnPageUnloaded, &OnBrowserShutDown, &OnCloseTimerElapsed},
         kDestroyed, {}},
        {"the bound, then unloaded", {&OnCloseTimerElapsed, &OnPageUnloaded, &OnBrowserShutDown},
         kDestroyed, {"Page did not unload in time; closing"}},
        {"unloaded twice", {&OnPageUnloaded, &OnPageUnloaded, &OnBrowserShutDown}, kDestroyed, {}},
        {"the engine ended twice", {&OnPageUnloaded, &OnBrowserShutDown, &OnBrowserShutDown}, kDestroyed, {}},
        {"the engine ended before it was let go", {&OnBrowserShutDown}, kUnloading, {}},
        {"request after the window went", {&OnPageUnloaded, &OnBrowserShutDown, &OnCloseRequested}, kDestroyed, {}},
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
    EXPECT_EQ(gFakeWindow.calls, (std::vector<std::wstring>{L"hide", L"destroy"}));
    EXPECT_EQ(gFakeBrowser.calls, std::vector<std::wstring>{});
}

TEST_F(CloseSequence, APageProcessThatDiesWhileUnloadingEndsTheWaitAndBringsNothingBack) {
    OnCloseRequested();
    OnProcessFailed(BrowserProcessFailure::BrowserProcessExited);
    EXPECT_EQ(gFakeWindow.calls, kShuttingDown);
    // No new control is started and no failure page shows.
    EXPECT_EQ(gFakeBrowser.calls, LetGoThen({L"ShutDown"}));
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"WebView2 process failed", "Failed process kind: 0"}));
}

}  // namespace
