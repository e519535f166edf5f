# KavriGameClient.exe: the Win32 shell over the portable core. Wide GUI entry, static, manifest and icon as resources.
include(cmake/webview2_sdk.cmake)
add_executable(KavriGameClient WIN32
  app/main_win32.cpp
  app/crash_handler_win32.cpp
  app/instance_win32.cpp
  app/network_watch_win32.cpp
  base/clock_win32.cpp
  base/timers_win32.cpp
  window/window_win32.cpp
  window/dpi_win32.cpp
  window/script_dialog_box_win32.cpp
  browser/control_webview2.cpp
  browser/events_webview2.cpp
  browser/com_objects_webview2.cpp
  browser/external_browser_win32.cpp
  browser/server_connection_win32.cpp
  resources/KavriGameClient.rc)
target_link_libraries(KavriGameClient PRIVATE kavri_core webview2_sdk user32 gdi32 ole32 shell32 ws2_32)
# wWinMain needs -municode; -mwindows makes it a GUI program (no console).
target_link_options(KavriGameClient PRIVATE -municode -mwindows)
# No link time in the PE header: two builds of the same sources give the same bytes.
target_link_options(KavriGameClient PRIVATE -Wl,--no-insert-timestamp)
# windres finds app.manifest and the .ico beside the .rc.
set_property(SOURCE resources/KavriGameClient.rc APPEND PROPERTY OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/resources/app.manifest" "${CMAKE_SOURCE_DIR}/resources/KavriGameClient.ico")
target_include_directories(KavriGameClient PRIVATE "${CMAKE_SOURCE_DIR}/resources")
# Microsoft's WebView2Loader.dll (x64) from the SDK package travels beside the exe, where the host loads it.
kavri_copy_webview2_loader(KavriGameClient)
