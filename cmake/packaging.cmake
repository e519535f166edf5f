# Release packaging: the brand an operator builds in, the exe's version resource, the Windows installer (NSIS)
# and the Linux .deb (CPack). The version is project(... VERSION ...), or -DKAVRI_VERSION=x.y.z (CMakeLists.txt).
#
# A brand is given as cache variables, or as a folder (KAVRI_BRAND_DIR) holding any of
#   config.ini                        the game's settings, installed beside the program
#   icon.svg                          the artwork for the exe's icon, the installer, the menu and the window
#   brand.ini                         ProductName=, CompanyName=, Maintainer=, KeepPlayerConfig=ON|OFF (unset: the
#                                     player's edits decide), Homepage=, Screenshots= (https addresses, space apart)
#   description.txt                   the AppStream description: paragraphs apart by a blank line, "- " list items
#   finish.png                        the picture on the installer's finish page (164 x 314 pixels)
#   MicrosoftEdgeWebview2Setup.exe    Microsoft's bootstrapper, run by the installer when the runtime is missing
# A cache variable that is set wins over the folder; what neither gives is the project's own default.
# AppId= gives the client's fixed names (data folder, mutex, window class, application id, package) of its own.
include_guard(GLOBAL)

set(KAVRI_BRAND_DIR "" CACHE PATH "A folder with the operator's config.ini, icon.svg, brand.ini and bootstrapper")
set(KAVRI_PRODUCT_NAME "" CACHE STRING "Product name in the installer, the menu and the version resource")
set(KAVRI_COMPANY_NAME "" CACHE STRING "Company (publisher) in the version resource and the uninstall entry")
set(KAVRI_MAINTAINER "" CACHE STRING "Maintainer of the .deb, \"Name <address>\"")
set(KAVRI_GAME_CONFIG "" CACHE FILEPATH "config.ini the packages install")
set(KAVRI_ICON_SVG "" CACHE FILEPATH "The icon's artwork (SVG)")
set(KAVRI_WEBVIEW2_BOOTSTRAPPER "" CACHE FILEPATH "MicrosoftEdgeWebview2Setup.exe, bundled into the Windows installer")
set(KAVRI_APP_ID "" CACHE STRING "A short ASCII name the client's fixed names derive from (two brands side by side)")
set(KAVRI_KEEP_PLAYER_CONFIG "" CACHE STRING
    "Windows upgrades: empty replaces config.ini unless the player edited it (as dpkg does); ON always keeps it; OFF always replaces it")
set(KAVRI_HOMEPAGE "" CACHE STRING "The game's homepage (AppStream, Apps & features): an http or https address")
set(KAVRI_SCREENSHOTS "" CACHE STRING "AppStream screenshots: https addresses of images, space apart, the first the default")
set(KAVRI_DESCRIPTION_FILE "" CACHE FILEPATH "The AppStream description (UTF-8 text, see packaging/linux/description.txt)")
set(KAVRI_FINISH_IMAGE "" CACHE FILEPATH "A PNG for the installer's finish page, 164 x 314 pixels")

set(_brand_dir "")
if(KAVRI_BRAND_DIR)
  get_filename_component(_brand_dir "${KAVRI_BRAND_DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${_brand_dir}")
    message(FATAL_ERROR "KAVRI_BRAND_DIR ${_brand_dir} is no folder")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brand_dir}")
endif()

# Whether a file is UTF-8 throughout (an optional BOM included): its bytes as hex, matched character by character.
function(kavri_is_utf8 out path)
  file(READ "${path}" hex HEX)
  set(c "[0-7][0-9a-f]|c[2-9a-f][89ab][0-9a-f]|d[0-9a-f][89ab][0-9a-f]")
  string(APPEND c "|e0[ab][0-9a-f][89ab][0-9a-f]|e[1-9a-cef][89ab][0-9a-f][89ab][0-9a-f]|ed[89][0-9a-f][89ab][0-9a-f]")
  string(APPEND c "|f0[9ab][0-9a-f][89ab][0-9a-f][89ab][0-9a-f]|f[1-3][89ab][0-9a-f][89ab][0-9a-f][89ab][0-9a-f]")
  string(APPEND c "|f48[0-9a-f][89ab][0-9a-f][89ab][0-9a-f]")
  if(hex MATCHES "^(${c})*$")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# brand.ini: Key=Value lines; ; and # start comments. Only the keys below are known: a misspelt one would silently
# leave the project's default in place.
set(KAVRI_BRAND_KEYS AppId ProductName CompanyName Maintainer KeepPlayerConfig Homepage Screenshots)
if(_brand_dir AND EXISTS "${_brand_dir}/brand.ini")
  set(_brand_ini "${_brand_dir}/brand.ini")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_brand_ini}")
  kavri_is_utf8(_utf8 "${_brand_ini}")
  if(NOT _utf8)
    message(FATAL_ERROR "${_brand_ini} is not UTF-8: save it as UTF-8 (names such as \"Sternfahrt Ödland\" are "
                        "read as UTF-8 everywhere they go)")
  endif()
  file(READ "${_brand_ini}" _brand_text)
  # CMake splits lists at ;, so a value cannot carry one on.
  if(_brand_text MATCHES "(^|\n)[ \t]*[A-Za-z]+[ \t]*=[^\n]*;")
    message(FATAL_ERROR "${_brand_ini}: a ; in a value cannot be passed on: ${CMAKE_MATCH_0}")
  endif()
  file(STRINGS "${_brand_ini}" _brand_lines ENCODING UTF-8)
  foreach(_line IN LISTS _brand_lines)
    if(_line MATCHES "^[ \t]*([A-Za-z]+)[ \t]*=[ \t]*(.*[^ \t\r])?[ \t\r]*$")
      if(NOT CMAKE_MATCH_1 IN_LIST KAVRI_BRAND_KEYS)
        list(JOIN KAVRI_BRAND_KEYS "=, " _known)
        message(FATAL_ERROR "${_brand_ini}: unknown key ${CMAKE_MATCH_1}= (the keys are ${_known}=)")
      endif()
      set(_brand_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(NOT _line MATCHES "^[ \t]*([;#].*)?$")
      message(FATAL_ERROR "${_brand_ini}: not a Key=Value line: ${_line}")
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

kavri_brand_value(KAVRI_BRAND_APP_ID KAVRI_APP_ID AppId "")
kavri_brand_value(KAVRI_BRAND_PRODUCT KAVRI_PRODUCT_NAME ProductName "KavriGameClient")
kavri_brand_value(KAVRI_BRAND_COMPANY KAVRI_COMPANY_NAME CompanyName "Kavri")
kavri_brand_value(KAVRI_BRAND_MAINTAINER KAVRI_MAINTAINER Maintainer "Kavri <packages@kavri.io>")
kavri_brand_value(KAVRI_BRAND_KEEP_CONFIG KAVRI_KEEP_PLAYER_CONFIG KeepPlayerConfig "")
kavri_brand_file(KAVRI_BRAND_CONFIG KAVRI_GAME_CONFIG config.ini "${CMAKE_SOURCE_DIR}/resources/config.ini.example")
kavri_brand_file(KAVRI_BRAND_ICON KAVRI_ICON_SVG icon.svg "${CMAKE_SOURCE_DIR}/resources/icon.svg")
kavri_brand_file(KAVRI_BRAND_BOOTSTRAPPER KAVRI_WEBVIEW2_BOOTSTRAPPER MicrosoftEdgeWebview2Setup.exe "")
kavri_brand_value(KAVRI_BRAND_HOMEPAGE KAVRI_HOMEPAGE Homepage "")
kavri_brand_value(KAVRI_BRAND_SCREENSHOTS KAVRI_SCREENSHOTS Screenshots "")
kavri_brand_file(KAVRI_BRAND_DESCRIPTION KAVRI_DESCRIPTION_FILE description.txt
                 "${CMAKE_SOURCE_DIR}/packaging/linux/description.txt")
kavri_brand_file(KAVRI_BRAND_FINISH_IMAGE KAVRI_FINISH_IMAGE finish.png "")

# The brand's names, checked once for every place they go. A name that becomes a file name (the product: the
# shortcuts' .lnk files) holds nothing Windows forbids in one, no quote and no control character, and is no device
# name; a text (the company, the maintainer) is escaped where it goes, and holds no control character.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 _kavri_controls)
function(kavri_check_name what value)
  if(value STREQUAL "")
    message(FATAL_ERROR "${what} is empty")
  endif()
  if(value MATCHES "[${_kavri_controls};]")
    message(FATAL_ERROR "${what} \"${value}\" holds a control character or a ;")
  endif()
endfunction()
function(kavri_check_file_name what value)
  kavri_check_name("${what}" "${value}")
  if(value MATCHES "[<>:\"/\\|?*'`]")
    message(FATAL_ERROR "${what} \"${value}\" becomes a file name: it cannot hold ${CMAKE_MATCH_0} "
                        "(none of < > : \" / \\ | ? * ' `)")
  endif()
  if(value MATCHES "[. ]$")
    message(FATAL_ERROR "${what} \"${value}\" becomes a file name: it cannot end in a dot or a space")
  endif()
  string(TOUPPER "${value}" upper)
  if(upper MATCHES "^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$")
    message(FATAL_ERROR "${what} \"${value}\" becomes a file name: ${CMAKE_MATCH_1} is a Windows device name")
  endif()
endfunction()
kavri_check_file_name("ProductName" "${KAVRI_BRAND_PRODUCT}")

# The client's fixed names. Without an AppId they are the project's own; with one, each derives from it, so that
# a second operator's game installs beside the first instead of over it: the Windows install folder and uninstall
# key, the data folder, the single-instance mutex, the main window's class, the application id (desktop entry,
# AppStream id, icons), the X11 class and the .deb's name (with its paths).
if(KAVRI_BRAND_APP_ID STREQUAL "")
  set(KAVRI_NAME_FOLDER KavriGameClient)              # install folder, uninstall key, data folder
  set(KAVRI_NAME_MUTEX "WilhwRhxlXvqzxa.18V31227")   # after Local\
  set(KAVRI_NAME_WINDOW_CLASS KavriGameClientWindow)
  set(KAVRI_NAME_APPLICATION_ID io.kavri.KavriGameClient)
  set(KAVRI_NAME_PROGRAM_CLASS KavriGameClient)
  set(KAVRI_NAME_PACKAGE kavri-game-client)
else()
  string(LENGTH "${KAVRI_BRAND_APP_ID}" _length)
  if(NOT KAVRI_BRAND_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9]+$" OR _length GREATER 32)
    message(FATAL_ERROR "AppId \"${KAVRI_BRAND_APP_ID}\" is not a short ASCII name: 2 to 32 letters and digits, "
                        "a letter first")
  endif()
  set(KAVRI_NAME_FOLDER "${KAVRI_BRAND_APP_ID}")
  set(KAVRI_NAME_MUTEX "WilhwRhxlXvqzxa.18V31227.${KAVRI_BRAND_APP_ID}")
  set(KAVRI_NAME_WINDOW_CLASS "${KAVRI_BRAND_APP_ID}Window")
  set(KAVRI_NAME_APPLICATION_ID "io.kavri.${KAVRI_BRAND_APP_ID}")
  set(KAVRI_NAME_PROGRAM_CLASS "${KAVRI_BRAND_APP_ID}")
  string(TOLOWER "${KAVRI_BRAND_APP_ID}" KAVRI_NAME_PACKAGE)
endif()
# base/product_names.h reads them; its defaults are the project's own names.
target_compile_definitions(kavri_core PUBLIC
  "KAVRI_DATA_FOLDER_NAME=\"${KAVRI_NAME_FOLDER}\"" "KAVRI_INSTANCE_MUTEX_NAME=\"${KAVRI_NAME_MUTEX}\""
  "KAVRI_MAIN_WINDOW_CLASS=\"${KAVRI_NAME_WINDOW_CLASS}\"" "KAVRI_APPLICATION_ID=\"${KAVRI_NAME_APPLICATION_ID}\""
  "KAVRI_PROGRAM_CLASS=\"${KAVRI_NAME_PROGRAM_CLASS}\"" "KAVRI_PRODUCT_VERSION=\"${PROJECT_VERSION}\"")
kavri_check_name("CompanyName" "${KAVRI_BRAND_COMPANY}")
kavri_check_name("Maintainer" "${KAVRI_BRAND_MAINTAINER}")
if(NOT KAVRI_BRAND_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "Maintainer \"${KAVRI_BRAND_MAINTAINER}\" is not \"Name <address>\"")
endif()
string(TOUPPER "${KAVRI_BRAND_KEEP_CONFIG}" _keep)
if(_keep STREQUAL "")
  set(KAVRI_BRAND_KEEP_CONFIG "")  # unset: the player's edits decide, as with a dpkg conffile
elseif(_keep MATCHES "^(ON|YES|TRUE|1)$")
  set(KAVRI_BRAND_KEEP_CONFIG ON)
elseif(_keep MATCHES "^(OFF|NO|FALSE|0)$")
  set(KAVRI_BRAND_KEEP_CONFIG OFF)
else()
  message(FATAL_ERROR "KeepPlayerConfig=${KAVRI_BRAND_KEEP_CONFIG} is neither ON nor OFF")
endif()
# The addresses software centres and Apps & features show: the homepage an http or https address with a host, each
# screenshot an https one (a software centre fetches it, and refuses plain http). Neither holds a space, a quote,
# a < > or a backslash, which would have to be escaped differently in each place.
set(_kavri_address_rest "[^ \t\"'<>\\`]*")
set(_kavri_address_host "[A-Za-z0-9]([-A-Za-z0-9.]*[A-Za-z0-9])?(:[0-9]+)?")
if(NOT KAVRI_BRAND_HOMEPAGE STREQUAL "")
  kavri_check_name("Homepage" "${KAVRI_BRAND_HOMEPAGE}")
  if(NOT KAVRI_BRAND_HOMEPAGE MATCHES "^https?://${_kavri_address_host}(/${_kavri_address_rest})?$")
    message(FATAL_ERROR "Homepage=${KAVRI_BRAND_HOMEPAGE} is not an http or https address with a host")
  endif()
endif()
if(NOT KAVRI_BRAND_SCREENSHOTS STREQUAL "")
  kavri_check_name("Screenshots" "${KAVRI_BRAND_SCREENSHOTS}")
endif()
string(REGEX MATCHALL "[^ \t]+" KAVRI_BRAND_SCREENSHOT_LIST "${KAVRI_BRAND_SCREENSHOTS}")
foreach(_address IN LISTS KAVRI_BRAND_SCREENSHOT_LIST)
  kavri_check_name("Screenshots" "${_address}")
  if(NOT _address MATCHES "^https://${_kavri_address_host}/${_kavri_address_rest}[^/]$")
    message(FATAL_ERROR "Screenshots: ${_address} is not an https address of an image (https://host/path)")
  endif()
endforeach()
# The description is read here, so that what is wrong with it stops the configure on either platform.
kavri_is_utf8(_utf8 "${KAVRI_BRAND_DESCRIPTION}")
if(NOT _utf8)
  message(FATAL_ERROR "${KAVRI_BRAND_DESCRIPTION} is not UTF-8")
endif()
file(READ "${KAVRI_BRAND_DESCRIPTION}" _hex LIMIT 3 HEX)
if(_hex STREQUAL "efbbbf")
  file(READ "${KAVRI_BRAND_DESCRIPTION}" KAVRI_BRAND_DESCRIPTION_TEXT OFFSET 3)
else()
  file(READ "${KAVRI_BRAND_DESCRIPTION}" KAVRI_BRAND_DESCRIPTION_TEXT)
endif()
string(REPLACE "\r" "" KAVRI_BRAND_DESCRIPTION_TEXT "${KAVRI_BRAND_DESCRIPTION_TEXT}")
string(ASCII 1 2 3 4 5 6 7 8 11 12 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 _kavri_text_controls)
if(KAVRI_BRAND_DESCRIPTION_TEXT MATCHES "[${_kavri_text_controls}]")
  message(FATAL_ERROR "${KAVRI_BRAND_DESCRIPTION} holds a control character")
endif()
if(NOT KAVRI_BRAND_DESCRIPTION_TEXT MATCHES "[^ \t\n]")
  message(FATAL_ERROR "${KAVRI_BRAND_DESCRIPTION} is empty")
endif()
if(KAVRI_BRAND_FINISH_IMAGE)
  file(READ "${KAVRI_BRAND_FINISH_IMAGE}" _hex LIMIT 8 HEX)
  if(NOT _hex STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${KAVRI_BRAND_FINISH_IMAGE} is not a PNG")
  endif()
endif()
# The icon that scripts/make-icon made from our own artwork is committed; another artwork is drawn at build time.
if(KAVRI_BRAND_ICON STREQUAL "${CMAKE_SOURCE_DIR}/resources/icon.svg")
  set(KAVRI_BRAND_ICON_IS_OURS ON)
else()
  set(KAVRI_BRAND_ICON_IS_OURS OFF)
endif()
if(KAVRI_BRAND_KEEP_CONFIG STREQUAL "")
  set(KAVRI_BRAND_KEEP_CONFIG_SHOWN "unless edited")
else()
  set(KAVRI_BRAND_KEEP_CONFIG_SHOWN "${KAVRI_BRAND_KEEP_CONFIG}")
endif()
message(STATUS "Brand: \"${KAVRI_BRAND_PRODUCT}\" (${KAVRI_NAME_FOLDER}, ${KAVRI_NAME_PACKAGE}) by \"${KAVRI_BRAND_COMPANY}\", version ${PROJECT_VERSION}; "
               "config ${KAVRI_BRAND_CONFIG}; icon ${KAVRI_BRAND_ICON}; keep player config ${KAVRI_BRAND_KEEP_CONFIG_SHOWN}; "
               "bootstrapper ${KAVRI_BRAND_BOOTSTRAPPER}; description ${KAVRI_BRAND_DESCRIPTION}; "
               "finish image ${KAVRI_BRAND_FINISH_IMAGE}; homepage ${KAVRI_BRAND_HOMEPAGE}; "
               "screenshots ${KAVRI_BRAND_SCREENSHOT_LIST}")

set(KAVRI_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(KAVRI_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")

if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake")
else()
  include("${CMAKE_CURRENT_LIST_DIR}/packaging_linux.cmake")
endif()
