// The portable part of process start: settings, first shape, data folder, first log line.
#pragma once

void PrepareShell();
