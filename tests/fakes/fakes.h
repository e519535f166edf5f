// Test doubles only: a recording window and browser control standing in for the platform layer in unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "window/geometry_types.h"

struct FakeWindow {
    Rect client{0, 0, 450, 800};
    Rect outer{100, 100, 100 + 466, 100 + 839};  // outer = client plus the frame below
    Rect frame{8, 31, 8, 8};                      // left, top, right, bottom thickness of the frame
    bool maximized = false;
    Rect workArea{0, 0, 1920, 1040};
    Rect monitor{0, 0, 1920, 1080};
    std::uint32_t style = 0x00CF0000;
    WindowPlacement placement{0, 1, -1, -1, -1, -1, {100, 100, 566, 939}};
    std::vector<std::wstring> calls;  // every write, in order
};

struct FakeBrowser {
    std::int32_t createEnvironmentResult = 0;
    std::int32_t createControllerResult = 0;
    std::wstring lastProfileFolder;
    std::wstring lastBrowserArguments;
    std::vector<Rect> bounds;
    std::vector<std::wstring> navigations;  // URLs, and "markup:" + markup for shown strings
    std::vector<std::wstring> messageBoxes;
    std::vector<std::wstring> calls;  // every call, in order
};

extern FakeWindow gFakeWindow;
extern FakeBrowser gFakeBrowser;

// Fresh fakes and fresh process-wide records (settings defaults, empty shell state) for one test.
void ResetFakes();
// Makes the shell look as if the browser controller and web view exist.
void AttachFakeController();
