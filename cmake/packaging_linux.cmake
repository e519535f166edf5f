# Linux half of the packaging: the .deb dist/<package>_<version>_amd64.deb through CPack, <package> being
# kavri-game-client or a brand's AppId in lower case.
#   /usr/lib/<package>/   the program kavri-game-client, its window icon, config.ini -> /etc/<package>/config.ini
#   /usr/bin/<package>    -> ../lib/<package>/kavri-game-client
# The program reads config.ini and its icon beside its resolved executable (/proc/self/exe), which is the file in
# /usr/lib, so both are there. The desktop entry and the icons are named after the application id, and
# StartupWMClass is the X11 class the program sets, so a dock groups the window under the entry.
include_guard(GLOBAL)
find_program(KAVRI_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KAVRI_GZIP gzip REQUIRED)

# The names a brand's AppId changes (cmake/packaging.cmake); the program's file inside the package keeps its name.
set(KAVRI_DEB_NAME "${KAVRI_NAME_PACKAGE}")
set(KAVRI_DESKTOP_ID "${KAVRI_NAME_APPLICATION_ID}")
set(KAVRI_WM_CLASS "${KAVRI_NAME_PROGRAM_CLASS}")
set(KAVRI_DATA_FOLDER "${KAVRI_NAME_FOLDER}")
string(TOUPPER "${KAVRI_DEB_NAME}" KAVRI_DEB_NAME_UPPER)
set(_stage "${CMAKE_BINARY_DIR}/packaging")
set(_doc "share/doc/${KAVRI_DEB_NAME}")

# Text for XML content.
function(kavri_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The AppStream description from the brand's text: a blank line between paragraphs; lines that start with "- " are
# the items of a list (the lines that follow an item continue it), which may follow a paragraph's lines directly.
# Gives the elements, one a line.
function(kavri_appstream_description out text)
  # While the text is a list of blocks, its ; stand apart as character 2 and the blocks' borders as character 1.
  string(ASCII 1 border)
  string(ASCII 2 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "^[\n]+" "" text "${text}")
  string(REGEX REPLACE "[ \t\n]+$" "" text "${text}")
  string(REGEX REPLACE "\n\n+" "${border}" text "${text}")
  string(REPLACE "${border}" ";" blocks "${text}")
  set(xml "")
  foreach(block IN LISTS blocks)
    string(REGEX REPLACE "^[ \t]+" "" block "${block}")
    string(REGEX REPLACE "\n[ \t]+" "\n" block "${block}")
    set(items "")
    if(block MATCHES "^- ")
      set(items "${block}")
      set(block "")
    else()
      string(FIND "${block}" "\n- " at)
      if(at GREATER -1)
        math(EXPR after "${at} + 1")
        string(SUBSTRING "${block}" ${after} -1 items)
        string(SUBSTRING "${block}" 0 ${at} block)
      endif()
    endif()
    if(NOT block STREQUAL "")
      string(REPLACE "\n" " " block "${block}")
      kavri_xml_text(block "${block}")
      string(APPEND xml "    <p>${block}</p>\n")
    endif()
    if(NOT items STREQUAL "")
      string(REGEX REPLACE "^- [ \t]*" "" items "${items}")
      string(REGEX REPLACE "\n- [ \t]*" "${border}" items "${items}")
      string(REPLACE "\n" " " items "${items}")
      kavri_xml_text(items "${items}")
      string(REPLACE "${border}" "</li>\n      <li>" items "${items}")
      string(APPEND xml "    <ul>\n      <li>${items}</li>\n    </ul>\n")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" xml "${xml}")
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

# The brand's homepage and screenshots, as AppStream elements (nothing when the brand gives none).
function(kavri_appstream_links out homepage screenshots)
  set(xml "")
  if(NOT homepage STREQUAL "")
    kavri_xml_text(homepage "${homepage}")
    string(APPEND xml "  <url type=\"homepage\">${homepage}</url>\n")
  endif()
  if(screenshots)
    string(APPEND xml "  <screenshots>\n")
    set(type " type=\"default\"")
    foreach(address IN LISTS screenshots)
      kavri_xml_text(address "${address}")
      string(APPEND xml "    <screenshot${type}>\n      <image>${address}</image>\n    </screenshot>\n")
      set(type "")
    endforeach()
    string(APPEND xml "  </screenshots>\n")
  endif()
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

# The changelog's and the metainfo's release date: SOURCE_DATE_EPOCH when set (reproducible builds), else today.
string(TIMESTAMP KAVRI_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KAVRI_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP KAVRI_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
kavri_xml_text(KAVRI_XML_PRODUCT "${KAVRI_BRAND_PRODUCT}")
kavri_xml_text(KAVRI_XML_COMPANY "${KAVRI_BRAND_COMPANY}")
kavri_appstream_description(KAVRI_XML_DESCRIPTION "${KAVRI_BRAND_DESCRIPTION_TEXT}")
kavri_appstream_links(KAVRI_XML_LINKS "${KAVRI_BRAND_HOMEPAGE}" "${KAVRI_BRAND_SCREENSHOT_LIST}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KAVRI_BRAND_DESCRIPTION}")
configure_file("${KAVRI_PACKAGING_DIR}/linux/kavri-game-client.desktop.in" "${_stage}/${KAVRI_DESKTOP_ID}.desktop" @ONLY)
configure_file("${KAVRI_PACKAGING_DIR}/linux/metainfo.xml.in" "${_stage}/${KAVRI_DESKTOP_ID}.metainfo.xml" @ONLY)
configure_file("${KAVRI_PACKAGING_DIR}/linux/copyright.in" "${_stage}/copyright" @ONLY)
configure_file("${KAVRI_PACKAGING_DIR}/linux/changelog.in" "${_stage}/changelog" @ONLY)
configure_file("${KAVRI_PACKAGING_DIR}/linux/kavri-game-client.1.in" "${_stage}/${KAVRI_DEB_NAME}.1" @ONLY)
configure_file("${KAVRI_PACKAGING_DIR}/linux/conffiles.in" "${_stage}/control/conffiles" @ONLY)
configure_file("${KAVRI_BRAND_CONFIG}" "${_stage}/config.ini" COPYONLY)
file(MAKE_DIRECTORY "${_stage}/links/bin")
file(CREATE_LINK "../lib/${KAVRI_DEB_NAME}/kavri-game-client" "${_stage}/links/bin/${KAVRI_DEB_NAME}" SYMBOLIC)
file(MAKE_DIRECTORY "${_stage}/links/lib")
file(CREATE_LINK "/etc/${KAVRI_DEB_NAME}/config.ini" "${_stage}/links/lib/config.ini" SYMBOLIC)

# Icons from the brand's artwork (square, a non-square artwork centred): the window icon beside the program, the
# hicolor theme for menus and docks.
set(_icon_sizes 16 24 32 48 64 128 256)
set(_icon_outputs "${_stage}/icons/window/kavri-game-client.png")
add_custom_command(OUTPUT "${_stage}/icons/window/kavri-game-client.png"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_stage}/icons/window"
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/draw-icon" "${KAVRI_BRAND_ICON}" 256 "${_stage}/icons/window/kavri-game-client.png"
  DEPENDS "${KAVRI_BRAND_ICON}" "${CMAKE_SOURCE_DIR}/scripts/draw-icon")
foreach(size IN LISTS _icon_sizes)
  set(png "${_stage}/icons/${size}/${KAVRI_DESKTOP_ID}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_stage}/icons/${size}"
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/draw-icon" "${KAVRI_BRAND_ICON}" ${size} "${png}"
    DEPENDS "${KAVRI_BRAND_ICON}" "${CMAKE_SOURCE_DIR}/scripts/draw-icon")
  list(APPEND _icon_outputs "${png}")
  install(FILES "${png}" DESTINATION "share/icons/hicolor/${size}x${size}/apps")
endforeach()
# Debian wants the changelog and the manual page compressed, without a time stamp in the gzip header.
foreach(text changelog ${KAVRI_DEB_NAME}.1)
  add_custom_command(OUTPUT "${_stage}/${text}.gz"
    COMMAND "${KAVRI_GZIP}" -9nkf "${_stage}/${text}"
    DEPENDS "${_stage}/${text}")
  list(APPEND _icon_outputs "${_stage}/${text}.gz")
endforeach()
add_custom_target(kavri_package_files ALL DEPENDS ${_icon_outputs})

install(TARGETS kavri-game-client RUNTIME DESTINATION "lib/${KAVRI_DEB_NAME}")
install(FILES "${_stage}/icons/window/kavri-game-client.png" "${_stage}/links/lib/config.ini"
        DESTINATION "lib/${KAVRI_DEB_NAME}")
install(FILES "${_stage}/links/bin/${KAVRI_DEB_NAME}" DESTINATION bin)
install(FILES "${_stage}/config.ini" DESTINATION "/etc/${KAVRI_DEB_NAME}")
install(FILES "${KAVRI_BRAND_ICON}" DESTINATION share/icons/hicolor/scalable/apps RENAME "${KAVRI_DESKTOP_ID}.svg")
install(FILES "${_stage}/${KAVRI_DESKTOP_ID}.desktop" DESTINATION share/applications)
install(FILES "${_stage}/${KAVRI_DESKTOP_ID}.metainfo.xml" DESTINATION share/metainfo)
install(FILES "${_stage}/copyright" DESTINATION "${_doc}")
install(FILES "${_stage}/changelog.gz" DESTINATION "${_doc}")
install(FILES "${_stage}/${KAVRI_DEB_NAME}.1.gz" DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KAVRI_DEB_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${KAVRI_BRAND_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${KAVRI_BRAND_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the HTML5 game ${KAVRI_BRAND_PRODUCT}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION "${KAVRI_BRAND_PRODUCT} in a window of its own: the game page in an embedded\n"
    "WebKitGTK browser that stays on the game's own site, shaped to the game\n"
    "(landscape or portrait, full screen on F11), with a retry page when the game\n"
    "cannot load. Settings in /etc/${KAVRI_DEB_NAME}/config.ini.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX "${KAVRI_DIST_DIR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# For scripts/package, which copies it without knowing the brand's package name: DEB-DEFAULT names it
# <package>_<version>_<architecture>.deb (no Debian revision is set).
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/deb-path.txt"
     CONTENT "${KAVRI_DIST_DIR}/${KAVRI_DEB_NAME}_${PROJECT_VERSION}_amd64.deb\n" @ONLY)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# Not "games": Debian keeps that section for programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRI_BRAND_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program needs that no library link shows: a font for the Chinese texts, and the GStreamer plugins that
# play the game's audio and video.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
# Where the sound goes on a desktop: PulseAudio's GStreamer sink (PipeWire serves it too) or PipeWire's own. ALSA's
# sink in plugins-base still plays without either, so neither is a hard need.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio | gstreamer1.0-pipewire")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_stage}/control/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The brand's texts reach the control file as they are: a " $ or \ in a name is not read as CMake code again.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
