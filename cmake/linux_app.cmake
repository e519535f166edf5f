# kavri-game-client: the Linux program (GTK 3 + WebKitGTK 4.1), built into the binary dir's root so that
# config.ini and the icon sit beside it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRI_WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11)

kavri_embed_script(browser/page_bridge_page_webkitgtk.js kPageBridgeScript char browser/bridge_scripts_webkitgtk.h)
kavri_embed_script(browser/page_bridge_host_webkitgtk.js kHostBridgeScript char browser/bridge_scripts_webkitgtk.h)
kavri_embed_script(browser/mp3_gapless_webkitgtk.js kMp3GaplessScript char browser/bridge_scripts_webkitgtk.h)
kavri_embed_script(browser/media_loop_webkitgtk.js kMediaLoopScript char browser/bridge_scripts_webkitgtk.h)

add_executable(kavri-game-client
  "${CMAKE_BINARY_DIR}/generated/page_bridge_page_webkitgtk.cpp"
  "${CMAKE_BINARY_DIR}/generated/page_bridge_host_webkitgtk.cpp"
  "${CMAKE_BINARY_DIR}/generated/mp3_gapless_webkitgtk.cpp"
  "${CMAKE_BINARY_DIR}/generated/media_loop_webkitgtk.cpp"
  app/main_gtk.cpp
  app/crash_handler_linux.cpp
  app/session_bus_linux.cpp
  app/instance_linux.cpp
  app/termination_signals_linux.cpp
  app/display_session_gtk.cpp
  base/clock_posix.cpp
  base/timers_gtk.cpp
  window/window_gtk.cpp
  window/script_dialog_box_gtk.cpp
  window/window_frame_gtk.cpp
  window/window_system_gtk.cpp
  window/desktop_scale_gtk.cpp
  browser/control_webkitgtk.cpp
  browser/events_webkitgtk.cpp
  browser/web_error_status_webkitgtk.cpp
  browser/external_browser_gtk.cpp
  browser/server_connection_gtk.cpp
  browser/child_processes_linux.cpp)
target_link_libraries(kavri-game-client PRIVATE kavri_core PkgConfig::KAVRI_WEBKITGTK)
set_target_properties(kavri-game-client PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The window icon, drawn from resources/icon.svg at build time; the program loads it from beside itself.
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/kavri-game-client.png"
  COMMAND "${RSVG_CONVERT_EXECUTABLE}" -w 256 -h 256 -o "${CMAKE_BINARY_DIR}/kavri-game-client.png"
          "${CMAKE_SOURCE_DIR}/resources/icon.svg"
  DEPENDS "${CMAKE_SOURCE_DIR}/resources/icon.svg"
  COMMENT "Drawing the window icon")
add_custom_target(kavri-game-client-icon ALL DEPENDS "${CMAKE_BINARY_DIR}/kavri-game-client.png")
add_dependencies(kavri-game-client kavri-game-client-icon)

# The error table's unit test, once tests/CMakeLists.txt has defined kavri_unit_test (it is read after this file).
function(kavri_linux_unit_tests)
  if(BUILD_TESTING AND COMMAND kavri_unit_test)
    kavri_unit_test(web_error_status_webkitgtk_tests tests/unit/web_error_status_webkitgtk_tests.cpp
                    browser/web_error_status_webkitgtk.cpp)
    target_link_libraries(web_error_status_webkitgtk_tests PRIVATE PkgConfig::KAVRI_WEBKITGTK)
  endif()
endfunction()
cmake_language(DEFER CALL kavri_linux_unit_tests)
