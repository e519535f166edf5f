// A second start hands over to the first: it grants the first window's process the right to come to the front
// (Windows' foreground lock refuses SetForegroundWindow to a process in the background) before it asks it to.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/instance_win32.h"

namespace {

constexpr UINT kHandOverMessage = WM_APP + 7;

std::vector<std::string> gCalls;
DWORD gGrantedProcess = 0;
int gHandOversReceived = 0;

BOOL WINAPI RecordAllow(DWORD processId) {
    gCalls.push_back("allow");
    gGrantedProcess = processId;
    return TRUE;
}

// Records the post and posts for real, so the window's arrival of the message is what the test checks.
BOOL WINAPI RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gCalls.push_back("post");
    return PostMessageW(window, message, wParam, lParam);
}

LRESULT CALLBACK RunningInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHandOverMessage) {
        ++gHandOversReceived;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window standing for the first instance's main window; message-only, since unit tests run without a desktop.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        gGrantedProcess = 0;
        gHandOversReceived = 0;
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RunningInstanceProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KavriHandOverTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"first instance", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }

    void DeliverPosted() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    HWND window_ = nullptr;
};

TEST_F(HandOver, GrantsTheWindowsOwnProcessTheForegroundBeforeAskingIt) {
    EXPECT_TRUE(HandOverToRunningInstance(window_, kHandOverMessage, {RecordAllow, RecordPost}));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"allow", "post"}));
    DWORD owner = 0;
    GetWindowThreadProcessId(window_, &owner);
    EXPECT_EQ(gGrantedProcess, owner);
    EXPECT_EQ(gGrantedProcess, GetCurrentProcessId());
    DeliverPosted();
    EXPECT_EQ(gHandOversReceived, 1);
}

TEST_F(HandOver, WithWindowsOwnCallsTheRequestArrives) {
    EXPECT_TRUE(HandOverToRunningInstance(window_, kHandOverMessage));
    DeliverPosted();
    EXPECT_EQ(gHandOversReceived, 1);
}

TEST_F(HandOver, NoWindowNoCalls) {
    EXPECT_FALSE(HandOverToRunningInstance(nullptr, kHandOverMessage, {RecordAllow, RecordPost}));
    EXPECT_TRUE(gCalls.empty());
}

}  // namespace
