// A second start hands over to the first: it grants the first window's process the right to come to the front
// (Windows' foreground lock refuses SetForegroundWindow to a process in the background) before it asks it to, and
// the window's answer says whether it took the start or is closing (then the new start waits and runs).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/instance_win32.h"

namespace {

constexpr UINT kHandOverMessage = WM_APP + 7;
constexpr LRESULT kTaken = 1;
constexpr LRESULT kClosing = 2;

std::vector<std::string> gCalls;
DWORD gGrantedProcess = 0;
int gHandOversReceived = 0;
LRESULT gAnswer = kTaken;

BOOL WINAPI RecordAllow(DWORD processId) {
    gCalls.push_back("allow");
    gGrantedProcess = processId;
    return TRUE;
}

// Records the send and sends for real, so the window's arrival of the message is what the test checks.
LRESULT WINAPI RecordSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                          PDWORD_PTR result) {
    gCalls.push_back("send");
    return SendMessageTimeoutW(window, message, wParam, lParam, flags, timeout, result);
}

LRESULT CALLBACK RunningInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHandOverMessage) {
        ++gHandOversReceived;
        return gAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window standing for the first instance's main window; message-only, since unit tests run without a desktop.
class InstanceHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        gGrantedProcess = 0;
        gHandOversReceived = 0;
        gAnswer = kTaken;
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RunningInstanceProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KavriHandOverTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"first instance", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }

    HWND window_ = nullptr;
};

TEST_F(InstanceHandOver, GrantsTheWindowsOwnProcessTheForegroundBeforeAskingIt) {
    EXPECT_EQ(HandOverToRunningInstance(window_, kHandOverMessage, kTaken, {RecordAllow, RecordSend}), HandOver::Taken);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"allow", "send"}));
    DWORD owner = 0;
    GetWindowThreadProcessId(window_, &owner);
    EXPECT_EQ(gGrantedProcess, owner);
    EXPECT_EQ(gGrantedProcess, GetCurrentProcessId());
    EXPECT_EQ(gHandOversReceived, 1);
}

TEST_F(InstanceHandOver, TheWindowsAnswerSaysWhetherThisStartEnds) {
    const struct {
        const char* name;
        LRESULT answer;
        HandOver expected;
    } cases[] = {
        {"the window took the start", kTaken, HandOver::Taken},
        {"the window is closing", kClosing, HandOver::RunningClosing},
        {"a window that does not know the message", 0, HandOver::RunningClosing},
    };
    for (const auto& c : cases) {
        gAnswer = c.answer;
        gHandOversReceived = 0;
        EXPECT_EQ(HandOverToRunningInstance(window_, kHandOverMessage, kTaken), c.expected) << c.name;
        EXPECT_EQ(gHandOversReceived, 1) << c.name;
    }
}

TEST_F(InstanceHandOver, AWindowThatIsGoneMeansWaitingForTheRunningInstance) {
    EXPECT_EQ(HandOverToRunningInstance(nullptr, kHandOverMessage, kTaken, {RecordAllow, RecordSend}),
              HandOver::RunningClosing);
    EXPECT_TRUE(gCalls.empty());
    DestroyWindow(window_);
    EXPECT_EQ(HandOverToRunningInstance(window_, kHandOverMessage, kTaken, {RecordAllow, RecordSend}),
              HandOver::RunningClosing);
    window_ = nullptr;
}

}  // namespace
