// The portable part of process start: settings, first shape, data folder, first log line.
#pragma once

// Both steps below, in order: what a platform without an early engine start calls.
void PrepareShell();
// Settings, first shape, data folder and the rendering choice, writing nothing to the log: a platform may read
// them before it knows that this start is the one that runs (a second start hands over and must log nothing).
void LoadShellSettings();
// The run's first log lines ("Application starting", the rendering choice), then what the sessions before left
// (app/crash_reports.h).
void AnnounceShellStart();
