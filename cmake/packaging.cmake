# Release packaging: the brand an operator builds in, the exe's version resource, the Windows installer (NSIS)
# and the Linux .deb (CPack). The version is project(... VERSION ...), or -DKAVRI_VERSION=x.y.z (CMakeLists.txt).
#
# A brand is given as cache variables, or as a folder (KAVRI_BRAND_DIR) holding any of
#   config.ini                        the game's settings, installed beside the program
#   icon.svg                          the artwork for the exe's icon, the installer, the menu and the window
#   brand.ini                         ProductName=, CompanyName=, Maintainer=, KeepPlayerConfig=ON|OFF
#   MicrosoftEdgeWebview2Setup.exe    Microsoft's bootstrapper, run by the installer when the runtime is missing
# A cache variable that is set wins over the folder; what neither gives is the project's own default.
# The client's fixed names (data folder, mutex, window class, application id) never change with a brand.
include_guard(GLOBAL)

set(KAVRI_BRAND_DIR "" CACHE PATH "A folder with the operator's config.ini, icon.svg, brand.ini and bootstrapper")
set(KAVRI_PRODUCT_NAME "" CACHE STRING "Product name in the installer, the menu and the version resource")
set(KAVRI_COMPANY_NAME "" CACHE STRING "Company (publisher) in the version resource and the uninstall entry")
set(KAVRI_MAINTAINER "" CACHE STRING "Maintainer of the .deb, \"Name <address>\"")
set(KAVRI_GAME_CONFIG "" CACHE FILEPATH "config.ini the packages install")
set(KAVRI_ICON_SVG "" CACHE FILEPATH "The icon's artwork (SVG)")
set(KAVRI_WEBVIEW2_BOOTSTRAPPER "" CACHE FILEPATH "MicrosoftEdgeWebview2Setup.exe, bundled into the Windows installer")
set(KAVRI_KEEP_PLAYER_CONFIG "" CACHE STRING "ON: an upgrade keeps the config.ini already installed")

set(_brand_dir "")
if(KAVRI_BRAND_DIR)
  get_filename_component(_brand_dir "${KAVRI_BRAND_DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${_brand_dir}")
    message(FATAL_ERROR "KAVRI_BRAND_DIR ${_brand_dir} is no folder")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brand_dir}")
endif()

# brand.ini: Key=Value lines; ; and # start comments.
set(_brand_values "")
if(_brand_dir AND EXISTS "${_brand_dir}/brand.ini")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brand_dir}/brand.ini")
  file(STRINGS "${_brand_dir}/brand.ini" _brand_lines ENCODING UTF-8)
  foreach(_line IN LISTS _brand_lines)
    if(_line MATCHES "^[ \t]*([A-Za-z]+)[ \t]*=[ \t]*(.*[^ \t\r])?[ \t\r]*$")
      set(_brand_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(NOT _line MATCHES "^[ \t]*([;#].*)?$")
      message(FATAL_ERROR "${_brand_dir}/brand.ini: not a Key=Value line: ${_line}")
    endif()
  endforeach()
endif()

# kavri_brand_value(<out> <cache variable> <brand.ini key> <default>)
macro(kavri_brand_value out cache key default)
  if(NOT "${${cache}}" STREQUAL "")
    set(${out} "${${cache}}")
  elseif(DEFINED _brand_${key})
    set(${out} "${_brand_${key}}")
  else()
    set(${out} "${default}")
  endif()
endmacro()

# kavri_brand_file(<out> <cache variable> <file in the brand folder> <default, may be empty>)
macro(kavri_brand_file out cache name default)
  if(${cache})
    get_filename_component(${out} "${${cache}}" ABSOLUTE)
  elseif(_brand_dir AND EXISTS "${_brand_dir}/${name}")
    set(${out} "${_brand_dir}/${name}")
  else()
    set(${out} "${default}")
  endif()
  if(${out} AND NOT EXISTS "${${out}}")
    message(FATAL_ERROR "${cache}: ${${out}} does not exist")
  endif()
endmacro()

kavri_brand_value(KAVRI_BRAND_PRODUCT KAVRI_PRODUCT_NAME ProductName "KavriGameClient")
kavri_brand_value(KAVRI_BRAND_COMPANY KAVRI_COMPANY_NAME CompanyName "Kavri")
kavri_brand_value(KAVRI_BRAND_MAINTAINER KAVRI_MAINTAINER Maintainer "Kavri <packages@kavri.io>")
kavri_brand_value(KAVRI_BRAND_KEEP_CONFIG KAVRI_KEEP_PLAYER_CONFIG KeepPlayerConfig OFF)
kavri_brand_file(KAVRI_BRAND_CONFIG KAVRI_GAME_CONFIG config.ini "${CMAKE_SOURCE_DIR}/resources/config.ini.example")
kavri_brand_file(KAVRI_BRAND_ICON KAVRI_ICON_SVG icon.svg "${CMAKE_SOURCE_DIR}/resources/icon.svg")
kavri_brand_file(KAVRI_BRAND_BOOTSTRAPPER KAVRI_WEBVIEW2_BOOTSTRAPPER MicrosoftEdgeWebview2Setup.exe "")
if(KAVRI_BRAND_KEEP_CONFIG)
  set(KAVRI_BRAND_KEEP_CONFIG ON)
else()
  set(KAVRI_BRAND_KEEP_CONFIG OFF)
endif()
# The icon that scripts/make-icon made from our own artwork is committed; another artwork is drawn at build time.
if(KAVRI_BRAND_ICON STREQUAL "${CMAKE_SOURCE_DIR}/resources/icon.svg")
  set(KAVRI_BRAND_ICON_IS_OURS ON)
else()
  set(KAVRI_BRAND_ICON_IS_OURS OFF)
endif()
message(STATUS "Brand: \"${KAVRI_BRAND_PRODUCT}\" by \"${KAVRI_BRAND_COMPANY}\", version ${PROJECT_VERSION}; "
               "config ${KAVRI_BRAND_CONFIG}; icon ${KAVRI_BRAND_ICON}; keep player config ${KAVRI_BRAND_KEEP_CONFIG}; "
               "bootstrapper ${KAVRI_BRAND_BOOTSTRAPPER}")

set(KAVRI_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(KAVRI_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")

if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake")
else()
  include("${CMAKE_CURRENT_LIST_DIR}/packaging_linux.cmake")
endif()
