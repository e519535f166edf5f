#include <gtest/gtest.h>

#include "base/shell_state.h"
#include "platform/events.h"
#include "tests/fakes/fakes.h"
#include "window/commands.h"
#include "window/geometry.h"

namespace {

TEST(CommandForKey, F10TurnsF11TogglesEscapeLeavesFullScreenOnly) {
    const struct {
        Key key;
        bool fullscreen;
        WindowCommand command;
    } cases[] = {
        {Key::F10, false, WindowCommand::ToggleOrientation},
        {Key::F10, true, WindowCommand::ToggleOrientation},
        {Key::F11, false, WindowCommand::ToggleFullscreen},
        {Key::F11, true, WindowCommand::ToggleFullscreen},
        {Key::AltEnter, false, WindowCommand::ToggleFullscreen},
        {Key::AltEnter, true, WindowCommand::ToggleFullscreen},
        {Key::Escape, true, WindowCommand::ToggleFullscreen},
        {Key::Escape, false, WindowCommand::None},
        {Key::Other, false, WindowCommand::None},
        {Key::Other, true, WindowCommand::None},
    };
    for (const auto& c : cases) {
        gShellState.fullscreen = c.fullscreen ? FullscreenState::Player : FullscreenState::None;
        EXPECT_EQ(CommandForKey(c.key), c.command) << static_cast<int>(c.key) << " " << c.fullscreen;
    }
    gShellState.fullscreen = FullscreenState::None;
}

class AcceleratorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
    }
};

TEST_F(AcceleratorKeys, F10TurnsTheWindowAndIsHandled) {
    EXPECT_TRUE(HandleAcceleratorKey(Key::F10, KeyTransition::Down));
    EXPECT_TRUE(gShellState.isLandscape);
    // Turning swaps the client sides, 450 by 800 to 800 by 450, and a second F10 swaps them back.
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 800, 450}));
    EXPECT_TRUE(HandleAcceleratorKey(Key::F10, KeyTransition::Down));
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 450, 800}));
}

TEST_F(AcceleratorKeys, HeldF11TogglesOnEveryRepeatAndEscapeLeaves) {
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    EXPECT_TRUE(IsFullscreen());
    // A held key arrives as further Down transitions, and each one toggles again.
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_FALSE(HandleAcceleratorKey(Key::Escape, KeyTransition::Down));  // the game's Escape
    EXPECT_FALSE(IsFullscreen());
    EXPECT_TRUE(HandleAcceleratorKey(Key::F11, KeyTransition::Down));
    EXPECT_TRUE(HandleAcceleratorKey(Key::Escape, KeyTransition::Down));
    EXPECT_FALSE(IsFullscreen());
    // Back in a window, the outer edges span 466 by 839, which is the 450 by 800 client area plus
    // the frame.
    EXPECT_EQ(gFakeWindow.outer, (Rect{100, 100, 566, 939}));
}

TEST_F(AcceleratorKeys, KeyUpAndOtherKeysGoToThePageUntouched) {
    for (const Key key : {Key::F10, Key::F11, Key::Escape, Key::Other}) {
        // Escape is tried in full screen, the state in which its Down would be taken, so false
        // here is due to the Up alone.
        gShellState.fullscreen = key == Key::Escape ? FullscreenState::Player : FullscreenState::None;
        EXPECT_FALSE(HandleAcceleratorKey(key, KeyTransition::Up)) << static_cast<int>(key);
    }
    gShellState.fullscreen = FullscreenState::None;
    EXPECT_FALSE(HandleAcceleratorKey(Key::Other, KeyTransition::Down));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_TRUE(gFakeWindow.calls.empty());
}

TEST_F(AcceleratorKeys, TheWindowsOwnKeysMeanTheSame) {
    // This entry point takes no transition; a call counts as a press.
    EXPECT_TRUE(HandleWindowKey(Key::F10));
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_FALSE(HandleWindowKey(Key::Escape));
    EXPECT_TRUE(HandleWindowKey(Key::F11));
    EXPECT_TRUE(HandleWindowKey(Key::Escape));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_FALSE(HandleWindowKey(Key::Other));
}

}  // namespace
