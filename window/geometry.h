// The window's two shapes, the letterboxed browser area and the borderless full screen.
#pragma once

#include "platform/events.h"

#include <string>

#include "base/rect.h"
#include "base/shell_state.h"

constexpr double kLandscapeRatio = 16.0 / 9.0;  // 1.7777777777777777
constexpr double kPortraitRatio = 9.0 / 16.0;   // 0.5625
constexpr double kMinReportedRatio = 0.25;
constexpr double kMaxReportedRatio = 4.0;
constexpr double kWorkAreaShare = 0.9;
constexpr int kMinScaledSide = 320;

// Browser area centred in a W x H client area at `aspectRatio`, as large as fits.
Rect FitBrowserArea(int clientWidth, int clientHeight, double aspectRatio);

// Client size for a size the game reports, fitted into 90 % of a work area.
struct GameClientSize {
    int width = 0;
    int height = 0;
};
GameClientSize ComputeGameClientSize(int width, int height, double aspectRatio, int workWidth, int workHeight);

// An outer rectangle kept inside a work area. One that fits is only moved in (a rectangle already inside comes back
// unchanged); one that does not is scaled down at its client area's ratio and centred in the work area. `frame` is the outer
// rectangle of an empty client area at the origin: its left and top are negative, its right and bottom the frame's.
Rect KeepOuterInWorkArea(const Rect& outer, const Rect& frame, const Rect& work);

// Turns the window to landscape or portrait (F10, the system menu, the page's "orientation:" messages): recorded at
// once, applied by ApplyPendingShape.
void SetOrientation(bool landscape);
void ApplyGameOrientation(const std::wstring& orientation, int width, int height);
// Covers the monitor for `owner` (the player or the page); a window already in full screen stays as it is.
void EnterFullscreen(FullscreenState owner);
// Puts back the frame and placement from before full screen.
void LeaveFullscreen();
// Keeps a normal window made for a `clientWidth` x `clientHeight` client area inside its monitor's work area,
// scaled down at that ratio where it does not fit.
void KeepWindowOnScreen(int clientWidth, int clientHeight);
// The shape asked for last (a turn, a game's size), applied to a normal window; a minimised, maximised or full-screen
// window keeps it until it is normal again and only re-fits the browser area. Runs once the main loop comes round
// after ApplyShapeSoon, however many times that was called before, so a burst of turns costs one.
void ApplyPendingShape();
void ApplyShapeSoon();
