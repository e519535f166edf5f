// The Windows build's translation of key messages, key events and system commands into the core's keys.
#include <gtest/gtest.h>

#include "browser/keys_webview2.h"
#include "window/keys_win32.h"

namespace {

constexpr WPARAM kVirtualKeyA = 0x41;
constexpr WPARAM kVirtualKeyF9 = 0x78;

TEST(KeysWin32, VirtualKeysOfTheWindowAndThePage) {
    EXPECT_EQ(KeyForVirtualKey(VK_F10), Key::F10);
    EXPECT_EQ(KeyForVirtualKey(VK_F11), Key::F11);
    EXPECT_EQ(KeyForVirtualKey(VK_ESCAPE), Key::Escape);
    EXPECT_EQ(KeyForVirtualKey(kVirtualKeyA), Key::Other);
    EXPECT_EQ(KeyForVirtualKey(kVirtualKeyF9), Key::Other);
}

TEST(KeysWin32, SystemKeyMessageCarriesOnlyF10) {
    EXPECT_EQ(KeyForSystemKey(VK_F10), Key::F10);
    EXPECT_EQ(KeyForSystemKey(VK_F11), Key::Other);
    EXPECT_EQ(KeyForSystemKey(VK_ESCAPE), Key::Other);
}

TEST(KeysWin32, KeyDownAndSystemKeyDownOnly) {
    EXPECT_EQ(TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), KeyTransition::Down);
    EXPECT_EQ(TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN), KeyTransition::Down);
    EXPECT_EQ(TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP), KeyTransition::Up);
    EXPECT_EQ(TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP), KeyTransition::Up);
    EXPECT_EQ(TransitionForKeyEventKind(static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(7)), KeyTransition::Up);
}

TEST(KeysWin32, ToggleOrientationIgnoresTheLowFourBits) {
    for (WPARAM low = 0; low < 16; ++low) EXPECT_TRUE(IsToggleOrientationCommand(0x1FF0 | low)) << low;
    EXPECT_FALSE(IsToggleOrientationCommand(0xF060));  // SC_CLOSE
    EXPECT_FALSE(IsToggleOrientationCommand(0x1FE0));
    EXPECT_TRUE(IsToggleOrientationCommand(0x11FF0));  // only the low four bits are cleared
}

TEST(KeysWin32, FixedNames) {
    EXPECT_EQ(kActivateInstanceMessage, 0x802Au);
    EXPECT_EQ(kToggleOrientationCommand, 0x1FF0u);
    EXPECT_STREQ(kMainWindowClassName, L"KavriGameClientWindow");
}

}  // namespace
