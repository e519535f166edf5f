// A page's script dialogs, as the core answers them for every engine: while the window closes, leaving is
// confirmed and nothing shows; during play the player is asked, one dialog at a time, and a flood is answered
// without showing; what a dialog may show of the page's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/shell_state.h"
#include "base/text.h"
#include "browser/script_dialogs.h"
#include "platform/browser_calls.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

// Gives each test a log of its own and reset fakes. The table tests also call SetUp by hand before
// each row, so it has to stay repeatable: LogInto deletes the previous client.log and the scratch
// folder itself lives on until the test ends.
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
        // Without a new start for each row, the alert shown during play would still count as up,
        // and the confirm in the next row would be dismissed instead of put to the player.
        SetUp();
        gShellState.closeStage = c.stage;
        EXPECT_EQ(OnScriptDialogOpening(c.kind), c.answer) << c.name;
        // Answers given because of the close stage leave no log line, unlike dialogs held back
        // during play, which the next test counts.
        EXPECT_TRUE(LogMessages().empty()) << c.name;
    }
}

// Each row plays a sequence of alerts against the fake clock. In the flood row, alerts at 0, 1 and
// 2 seconds are shown, and those at 3 and 4 seconds are dismissed, which makes two log lines. In
// the last row the next alert comes at 13 seconds, when the newest shown one is 11 seconds old, so
// the player is asked again.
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
            // The clock moves before the close and the opening, so the previous dialog closes at
            // the very moment the next one opens.
            gFakeNowMs += c.steps[i].gapMs;
            // This also runs after a step that was dismissed, when no box is up; a close report
            // without a box must therefore do no harm to the answers that follow.
            if (c.steps[i].closesFirst) OnScriptDialogClosed();
            EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), c.steps[i].answer) << c.name << " #" << i;
        }
        // Comparing with that many copies of one message checks the number of lines, their text
        // and that nothing else was logged; zero gives an empty list.
        EXPECT_EQ(LogMessages(), std::vector<std::string>(static_cast<std::size_t>(c.suppressed),
                                                          "Script dialog answered without showing"))
            << c.name;
    }
}

// The alert is never reported closed, so during play the one-at-a-time rule would dismiss the next
// dialog. The close stage has to be looked at before that rule, or leaving would not be confirmed.
TEST_F(ScriptDialogs, TheCloseConfirmsLeavingEvenWithABoxUp) {
    EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::Alert), ScriptDialogAnswer::AskPlayer);
    gShellState.closeStage = CloseStage::UnloadingPage;
    EXPECT_EQ(OnScriptDialogOpening(ScriptDialogKind::BeforeUnload), ScriptDialogAnswer::Accept);
}

// Builds both the inputs and the expected texts of the table below; zero times gives an empty
// string.
std::wstring Repeat(const std::wstring& piece, std::size_t times) {
    std::wstring text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(ScriptDialogs, APagesTextIsCutAtTheBoundAndEndsVisibly) {
    // One character beyond the Basic Multilingual Plane: a surrogate pair in UTF-16 (Windows), one unit in UTF-32.
    const std::wstring face = WideFromUtf8("\xF0\x9F\x98\x80").value();
    const std::wstring a = L"a";
    const std::wstring ellipsis = L"\u2026";
    const std::size_t kChars = kScriptDialogMaxCharacters;
    const std::size_t kLines = kScriptDialogMaxLines;
    // The table is built from the constants and would silently follow a changed bound, so the two
    // values are pinned here first.
    ASSERT_EQ(kChars, 2000u);
    ASSERT_EQ(kLines, 32u);
    // The ellipsis comes on top of the bound: 2001 letters become 2000 and the ellipsis. A
    // surrogate pair counts as one character, so 1999 letters, a pair and "b" keep 2001 UTF-16
    // units before the ellipsis. For lines, 31 breaks make the 32 allowed; a 32nd break opens one
    // line too many even with nothing after it, and is dropped. With CR and LF counted separately,
    // the 31 CR LF breaks would make 63 lines and be cut.
    const struct {
        const char* name;
        std::wstring text;
        std::wstring shown;
    } cases[] = {
        {"empty", L"", L""},
        {"short", L"存档已保存", L"存档已保存"},
        {"one under the characters", Repeat(a, kChars - 1), Repeat(a, kChars - 1)},
        {"at the characters", Repeat(a, kChars), Repeat(a, kChars)},
        {"one over the characters", Repeat(a, kChars + 1), Repeat(a, kChars) + ellipsis},
        {"one 16 MiB line", Repeat(a, 16u << 20), Repeat(a, kChars) + ellipsis},
        {"multi-byte characters count as one", Repeat(L"存", kChars + 5), Repeat(L"存", kChars) + ellipsis},
        {"a pair as the last character", Repeat(a, kChars - 1) + face, Repeat(a, kChars - 1) + face},
        {"a pair as the last kept", Repeat(a, kChars - 1) + face + L"b", Repeat(a, kChars - 1) + face + ellipsis},
        {"a pair just past the bound is not halved", Repeat(a, kChars) + face, Repeat(a, kChars) + ellipsis},
        {"pairs only", Repeat(face, kChars + 1), Repeat(face, kChars) + ellipsis},
        {"one under the lines", Repeat(L"x\n", kLines - 2) + L"x", Repeat(L"x\n", kLines - 2) + L"x"},
        {"at the lines", Repeat(L"x\n", kLines - 1) + L"x", Repeat(L"x\n", kLines - 1) + L"x"},
        {"one over the lines", Repeat(L"x\n", kLines) + L"x", Repeat(L"x\n", kLines - 1) + L"x" + ellipsis},
        {"32,768 lines", Repeat(L"x\n", 32768), Repeat(L"x\n", kLines - 1) + L"x" + ellipsis},
        {"32,768 empty lines", Repeat(L"\n", 32768), Repeat(L"\n", kLines - 1) + ellipsis},
        {"CR LF is one break", Repeat(L"x\r\n", kLines - 1) + L"x", Repeat(L"x\r\n", kLines - 1) + L"x"},
        {"over the lines in CR LF", Repeat(L"x\r\n", kLines), Repeat(L"x\r\n", kLines - 1) + L"x" + ellipsis},
        {"lone CRs break lines", Repeat(L"x\r", kLines), Repeat(L"x\r", kLines - 1) + L"x" + ellipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoundScriptDialogText(c.text), c.shown) << c.name;
        // An alert's message must be exactly the bounded text, so the limits hold on the path to
        // the player and not just in the helper.
        EXPECT_EQ(ScriptDialogMessage(ScriptDialogKind::Alert, c.text), c.shown) << c.name;
    }
    // Leaving the page shows the host's own question, whatever the engine passes as its text.
    EXPECT_EQ(ScriptDialogMessage(ScriptDialogKind::BeforeUnload, Repeat(a, kChars + 1)), kLeavePageQuestion);
}

}  // namespace
