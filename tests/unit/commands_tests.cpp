#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "tests/fakes/fakes.h"
#include "window/commands.h"
#include "window/geometry.h"

namespace {

constexpr int kVirtualKeyA = 0x41;
constexpr int kVirtualKeyF9 = 0x78;

TEST(CommandForKey, KeyDownAndSystemKeyDownOnly) {
    const struct {
        int kind;
        int key;
        bool fullscreen;
        WindowCommand command;
    } cases[] = {
        {kKeyEventKindKeyDown, kVirtualKeyF10, false, WindowCommand::ToggleOrientation},
        {kKeyEventKindSystemKeyDown, kVirtualKeyF10, false, WindowCommand::ToggleOrientation},
        {kKeyEventKindKeyDown, kVirtualKeyF11, false, WindowCommand::ToggleFullscreen},
        {kKeyEventKindSystemKeyDown, kVirtualKeyF11, true, WindowCommand::ToggleFullscreen},
        {kKeyEventKindKeyDown, kVirtualKeyEscape, true, WindowCommand::ToggleFullscreen},
        {kKeyEventKindSystemKeyDown, kVirtualKeyEscape, true, WindowCommand::ToggleFullscreen},
        {kKeyEventKindKeyDown, kVirtualKeyEscape, false, WindowCommand::None},
        {kKeyEventKindKeyUp, kVirtualKeyF10, false, WindowCommand::None},
        {kKeyEventKindSystemKeyUp, kVirtualKeyF11, false, WindowCommand::None},
        {kKeyEventKindKeyUp, kVirtualKeyEscape, true, WindowCommand::None},
        {kKeyEventKindKeyDown, kVirtualKeyA, false, WindowCommand::None},
        {kKeyEventKindKeyDown, kVirtualKeyF9, true, WindowCommand::None},
        {7, kVirtualKeyF11, false, WindowCommand::None},
    };
    for (const auto& c : cases) {
        gShellState.isFullscreen = c.fullscreen;
        EXPECT_EQ(CommandForKey(c.kind, c.key), c.command) << c.kind << " " << c.key << " " << c.fullscreen;
    }
    gShellState.isFullscreen = false;
}

TEST(CommandForWindowKey, SystemKeyMessageCarriesOnlyF10) {
    gShellState.isFullscreen = true;
    EXPECT_EQ(CommandForWindowKey(true, kVirtualKeyF10), WindowCommand::ToggleOrientation);
    EXPECT_EQ(CommandForWindowKey(true, kVirtualKeyF11), WindowCommand::None);
    EXPECT_EQ(CommandForWindowKey(true, kVirtualKeyEscape), WindowCommand::None);
    EXPECT_EQ(CommandForWindowKey(false, kVirtualKeyF11), WindowCommand::ToggleFullscreen);
    EXPECT_EQ(CommandForWindowKey(false, kVirtualKeyEscape), WindowCommand::ToggleFullscreen);
    gShellState.isFullscreen = false;
    EXPECT_EQ(CommandForWindowKey(false, kVirtualKeyEscape), WindowCommand::None);
    EXPECT_EQ(CommandForWindowKey(false, kVirtualKeyF10), WindowCommand::ToggleOrientation);
}

TEST(CommandForSystemCommand, IgnoresTheLowFourBits) {
    for (std::uintptr_t low = 0; low < 16; ++low) {
        EXPECT_EQ(CommandForSystemCommand(0x1FF0 | low), WindowCommand::ToggleOrientation) << low;
    }
    EXPECT_EQ(CommandForSystemCommand(0xF060), WindowCommand::None);  // SC_CLOSE
    EXPECT_EQ(CommandForSystemCommand(0x1FE0), WindowCommand::None);
    EXPECT_EQ(CommandForSystemCommand(0x11FF0), WindowCommand::ToggleOrientation);  // only the low four bits are cleared
}

class AcceleratorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeController();
    }
};

TEST_F(AcceleratorKeys, F10TurnsTheWindowAndIsHandled) {
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindSystemKeyDown, kVirtualKeyF10));
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 800, 450}));
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyF10));
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 450, 800}));
}

TEST_F(AcceleratorKeys, HeldF11TogglesOnEveryRepeatAndEscapeLeaves) {
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyF11));
    EXPECT_TRUE(gShellState.isFullscreen);
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyF11));
    EXPECT_FALSE(gShellState.isFullscreen);
    EXPECT_FALSE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyEscape));  // the game's Escape
    EXPECT_FALSE(gShellState.isFullscreen);
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyF11));
    EXPECT_TRUE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyEscape));
    EXPECT_FALSE(gShellState.isFullscreen);
    EXPECT_EQ(gFakeWindow.outer, (Rect{100, 100, 566, 939}));
}

TEST_F(AcceleratorKeys, KeyUpAndOtherKeysGoToThePageUntouched) {
    EXPECT_FALSE(HandleAcceleratorKey(kKeyEventKindKeyUp, kVirtualKeyF11));
    EXPECT_FALSE(HandleAcceleratorKey(kKeyEventKindKeyDown, kVirtualKeyA));
    EXPECT_FALSE(gShellState.isFullscreen);
    EXPECT_TRUE(gFakeWindow.calls.empty());
}

}  // namespace
