// The client's fixed names, which a brand with its own AppId changes so that two brands live side by side: the
// data folder, the single-instance mutex, the main window's class, the GtkApplication id and the X11 program class.
// The build gives them as compile definitions (cmake/packaging.cmake); without them they are the project's own.
#pragma once

#ifndef KAVRI_DATA_FOLDER_NAME
#define KAVRI_DATA_FOLDER_NAME "KavriGameClient"
#endif
// After the Local\ namespace prefix.
#ifndef KAVRI_INSTANCE_MUTEX_NAME
#define KAVRI_INSTANCE_MUTEX_NAME "WilhwRhxlXvqzxa.18V31227"
#endif
#ifndef KAVRI_MAIN_WINDOW_CLASS
#define KAVRI_MAIN_WINDOW_CLASS "KavriGameClientWindow"
#endif
#ifndef KAVRI_APPLICATION_ID
#define KAVRI_APPLICATION_ID "io.kavri.KavriGameClient"
#endif
#ifndef KAVRI_PROGRAM_CLASS
#define KAVRI_PROGRAM_CLASS "KavriGameClient"
#endif

// A name as a wide string literal: KAVRI_WIDE(KAVRI_DATA_FOLDER_NAME) is L"KavriGameClient".
#define KAVRI_WIDE_LITERAL(text) L##text
#define KAVRI_WIDE(text) KAVRI_WIDE_LITERAL(text)
