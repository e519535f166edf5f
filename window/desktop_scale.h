// The desktop's scale as the window and the page get it (window/desktop_scale.cpp; asked through ChooseDesktopScale,
// platform/events.h).
#pragma once

// The start's lines for what ChooseDesktopScale left out of the desktop's settings (a scale below 1, one the screen
// cannot hold); nothing when it took them as they were. Written after the start's first line.
void WriteIgnoredDesktopScale();
