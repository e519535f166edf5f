// The window opens where the player left it: window.ini in the data folder holds the normal window's place and size,
// whether it was maximised, and the game shape it was saved for.
#pragma once

#include "platform/events.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/window_calls.h"
#include "window/geometry.h"

// Larger files are not ours.
constexpr std::size_t kMaxWindowPlacementFileSize = 4096;

struct SavedWindowPlacement {
    NormalPlacement placement;
    int designWidth = 0;  // Game.Width and Game.Height it was saved for
    int designHeight = 0;
    bool isLandscape = false;
};

std::string FormatWindowPlacement(const SavedWindowPlacement& saved);
// Absent for anything that is not exactly a file of ours: unknown or missing keys, numbers out of range, a minimised
// or empty window.
std::optional<SavedWindowPlacement> ParseWindowPlacement(const std::string& text);
// Whether a saved placement fits this start: the same design size and orientation, and the normal window wholly
// inside one of the monitors' work areas.
bool IsPlacementUsable(const SavedWindowPlacement& saved, int designWidth, int designHeight, bool isLandscape,
                       const std::vector<Rect>& workAreas);
// Where a usable saved window opens. A saved size smaller both ways than the game's design size (client area plus
// `frame`, the outer rectangle of an empty client area) fitted into the work area that holds it was shrunk for a
// smaller screen: the fitted design size replaces it, at the saved corner, moved in where needed. Any other saved
// rectangle comes back as it was (the player's own size).
Rect PlaceAtDesignSize(const Rect& savedOuter, int designWidth, int designHeight, const Rect& frame,
                       const std::vector<Rect>& workAreas);

// When the window closes: writes the normal placement (never full screen, never minimised) to window.ini; where the
// compositor places the window, the file is left as it is.
void SaveWindowPlacement();

// The file itself: a regular file or none, at most kMaxWindowPlacementFileSize bytes; failures give absent / false.
// A write goes to "<path>.tmp" beside it, which then replaces the file by its name.
std::optional<std::string> ReadPlacementFile(const std::wstring& path);
bool WritePlacementFile(const std::wstring& path, const std::string& text);
