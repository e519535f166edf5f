// The GTK main window as the Linux entry and browser control see it (platform/window_calls.h is the core's view).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/rect.h"

// Before any window: a desktop that gives its scale only as a font DPI (Xft.dpi 192, no GDK_SCALE) gets that window
// scale, so the page draws at the desktop's pixel ratio.
void FollowDesktopScale();
// Creates the main window (its title, its client size in physical pixels, black background, minimum size, icon). Not
// shown yet.
GtkWindow* CreateMainWindow(GtkApplication* application, const std::wstring& title, int clientWidth, int clientHeight);
bool HasMainWindow();
void ShowMainWindow();
// A second start of the program asked for the window: restore it and bring it to the front.
void BringMainWindowToFront();
// The browser area: the control's widget lives in the window's overlay, at the rectangle the core computes.
void AttachBrowserWidget(GtkWidget* widget);
void DetachBrowserWidget();
void PlaceBrowserWidget(const Rect& bounds);
// The main window, its GDK window and the content the browser sits in; null before the window and after it went.
GtkWindow* MainWindow();
GdkWindow* MainGdkWindow();
GtkWidget* MainContentWidget();
