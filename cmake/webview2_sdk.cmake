include_guard(GLOBAL)
# The WebView2 SDK from the Microsoft.Web.WebView2 NuGet package: its WebView2.h as it is, and the x64 loader DLL
# that travels beside the exe. Nothing of it is committed; it is restored into the build tree at configure time,
# or taken from WEBVIEW2_SDK_DIR (an unpacked package, e.g. on a Windows developer's machine).
#
# Gives: target webview2_sdk (headers, KAVRI_WEBVIEW2_TARGET_VERSION), WEBVIEW2_PACKAGE_DIR, WEBVIEW2_LOADER_DLL,
# WEBVIEW2_TARGET_VERSION and
# kavri_copy_webview2_loader(<target>), which puts the loader next to the target's binary.

set(WEBVIEW2_VERSION "1.0.3650.58" CACHE STRING "Microsoft.Web.WebView2 package version restored into the build tree")
set(WEBVIEW2_SDK_DIR "" CACHE PATH "An unpacked Microsoft.Web.WebView2 package (the folder holding build/native); empty: restore one")

if(WEBVIEW2_SDK_DIR)
  set(WEBVIEW2_PACKAGE_DIR "${WEBVIEW2_SDK_DIR}")
else()
  execute_process(
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/restore-webview2" "${CMAKE_BINARY_DIR}/webview2-sdk" "${WEBVIEW2_VERSION}"
    RESULT_VARIABLE _webview2_result
    OUTPUT_VARIABLE _webview2_output
    ERROR_VARIABLE _webview2_error
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _webview2_result EQUAL 0)
    message(FATAL_ERROR "The Microsoft.Web.WebView2 ${WEBVIEW2_VERSION} package could not be restored "
                        "(scripts/restore-webview2 exit ${_webview2_result}):\n${_webview2_error}\n"
                        "Pass -DWEBVIEW2_SDK_DIR=<unpacked package> to use one that is already there.")
  endif()
  string(REGEX REPLACE ".*\n" "" WEBVIEW2_PACKAGE_DIR "${_webview2_output}")
endif()

set(_webview2_include "${WEBVIEW2_PACKAGE_DIR}/build/native/include")
set(WEBVIEW2_LOADER_DLL "${WEBVIEW2_PACKAGE_DIR}/build/native/x64/WebView2Loader.dll")
if(NOT EXISTS "${_webview2_include}/WebView2.h" OR NOT EXISTS "${WEBVIEW2_LOADER_DLL}")
  message(FATAL_ERROR "${WEBVIEW2_PACKAGE_DIR} is no Microsoft.Web.WebView2 package: "
                      "build/native/include/WebView2.h or build/native/x64/WebView2Loader.dll is missing")
endif()
message(STATUS "WebView2 SDK: ${WEBVIEW2_PACKAGE_DIR}")

# The runtime version the restored SDK is written against, as its own WebView2EnvironmentOptions.h names it: the
# host's environment options ask for it, so it is always the SDK's (that header needs WRL, which MinGW lacks, so
# only the number is taken from it).
file(STRINGS "${_webview2_include}/WebView2EnvironmentOptions.h" _webview2_target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" WEBVIEW2_TARGET_VERSION "${_webview2_target_line}")
if(NOT WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "${_webview2_include}/WebView2EnvironmentOptions.h names no CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
endif()

# WebView2.h includes "EventToken.h"; MinGW-w64 ships it as eventtoken.h, and Linux file names are case-sensitive.
set(_webview2_compat "${CMAKE_BINARY_DIR}/webview2-compat")
file(CONFIGURE OUTPUT "${_webview2_compat}/EventToken.h"
     CONTENT "// Generated: MinGW-w64 spells this header in lower case.\n#pragma once\n#include <eventtoken.h>\n")

if(NOT TARGET webview2_sdk)
  add_library(webview2_sdk INTERFACE)
  # SYSTEM: the header's MSVC pragmas are not ours to warn about.
  target_include_directories(webview2_sdk SYSTEM INTERFACE "${_webview2_include}" "${_webview2_compat}")
  target_link_libraries(webview2_sdk INTERFACE ole32 uuid)
  target_compile_definitions(webview2_sdk INTERFACE "KAVRI_WEBVIEW2_TARGET_VERSION=L\"${WEBVIEW2_TARGET_VERSION}\"")
endif()

function(kavri_copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${WEBVIEW2_LOADER_DLL}" "$<TARGET_FILE_DIR:${target}>/WebView2Loader.dll"
    VERBATIM)
endfunction()
