// A page's script dialogs, as the core answers them for every engine: while the window closes, leaving is
// confirmed and nothing shows; during play the player is asked, one dialog at a time, and a flood is answered
// without showing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/shell_state.h"
#include "browser/script_dialogs.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

class ScriptDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
    }
    ScratchFolder folder_;
};

TEST_F(ScriptDialogs, WhatEachKindGetsWhileClosingAndDuringPlay) {
    const struct {
        const char* name;
        CloseStage stage;
        ScriptDialogKind kind;
        ScriptDialogAnswer answer;
    } cases[] = {
        {"leaving while the page unloads", CloseStage::UnloadingPage, ScriptDialogKind::BeforeUnload,
         ScriptDialogAnswer::Accept},
        {"an alert while the page unloads", CloseStage::UnloadingPage, ScriptDialogKind::Alert,
         ScriptDialogAnswer::Dismiss},
        {"a confirm while the page unloads", CloseStage::UnloadingPage, ScriptDialogKind::Confirm,
         ScriptDialogAnswer::Dismiss},
        {"a prompt as the window is destroyed", CloseStage::Closed, ScriptDialogKind::Prompt,
         ScriptDialogAnswer::Dismiss},
        {"an alert during play", CloseStage::Open, ScriptDialogKind::Alert, ScriptDialogAnswer::AskPlayer},
        {"a confirm during play", CloseStage::Open, ScriptDialogKind::Confirm, ScriptDialogAnswer::AskPlayer},
        {"a prompt during play", CloseStage::Open, ScriptDialogKind::Prompt, ScriptDialogAnswer::AskPlayer},
        {"the page leaving itself during play", CloseStage::Open, ScriptDialogKind::BeforeUnload,
         ScriptDialogAnswer::AskPlayer},
    };
    for (const auto& c : cases) {
        SetUp();
        gShellState.closeStage = c.stage;
        EXPECT_EQ(OnScriptDialogOpening(c.kind), c.answer) << c.name;
        EXPECT_TRUE(LogMessages().empty()) << c.name;
    }
}

TEST_F(ScriptDialogs, OneAtATimeAndAFloodIsAnsweredWithoutShowing) {
    const std::int64_t kSecond = 1000;
    struct Step {
        std::int64_t gapMs;    // before the dialog
        bool closesFirst;      // the player answered the dialog before
        ScriptDialogAnswer answer;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        int suppressed;  // log lines written
    } cases[] = {
        {"a second while the first is up",
         {{0, false, ScriptDialogAnswer::AskPlayer}, {0, false, ScriptDialogAnswer::Dismiss}}, 1},
        {"one after another, each answered",
         {{0, false, ScriptDialogAnswer::AskPlayer}, {kSecond, true, ScriptDialogAnswer::AskPlayer},
          {kSecond, true, ScriptDialogAnswer::AskPlayer}},
         0},
        {"a fourth within ten seconds",
         {{0, false, ScriptDialogAnswer::AskPlayer}, {kSecond, true, ScriptDialogAnswer::AskPlayer},
          {kSecond, true, ScriptDialogAnswer::AskPlayer}, {kSecond, true, ScriptDialogAnswer::Dismiss},
          {kSecond, true, ScriptDialogAnswer::Dismiss}},
         2},
        {"the window passes, the page may ask again",
         {{0, false, ScriptDialogAnswer::AskPlayer}, {kSecond, true, ScriptDialogAnswer::AskPlayer},
          {kSecond, true, ScriptDialogAnswer::AskPlayer}, {kSecond, true, ScriptDialogAnswer::Dismiss},
          {10 * kSecond, true, ScriptDialogAnswer::AskPlayer}},
         1},
    };
    for (const auto& c : cases) {
        SetUp();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            gFakeNowMs += c.steps[i].gapMs;
            if (c.steps[i].closesFirst) OnScriptDialogClosed();
            EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), c.steps[i].answer) << c.name << " #" << i;
        }
        EXPECT_EQ(LogMessages(), std::vector<std::string>(static_cast<std::size_t>(c.suppressed),
                                                          "Script dialog answered without showing"))
            << c.name;
    }
}

TEST_F(ScriptDialogs, TheCloseConfirmsLeavingEvenWithABoxUp) {
    EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), ScriptDialogAnswer::AskPlayer);
    gShellState.closeStage = CloseStage::UnloadingPage;
    EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::BeforeUnload), ScriptDialogAnswer::Accept);
}

}  // namespace
