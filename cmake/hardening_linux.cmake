# Debian's hardening for every binary of the Linux build: the flags `dpkg-buildflags` gives with hardening=+all
# (FORTIFY, stack protector, format checks, full RELRO with immediate binding, PIE), plus stack-clash protection and
# CET (-fcf-protection), which Debian 12's dpkg (1.21) does not give yet and later ones do. The optimisation, debug
# and prefix-map flags dpkg adds are left out: the build type and the reproducible maps below decide those.
# Read before any target is made, so the core library and the tests get the flags as well.
include_guard(GLOBAL)
option(KAVRI_HARDENING "Build the Linux binaries with Debian's hardening flags" ON)
if(NOT KAVRI_HARDENING)
  return()
endif()
find_program(KAVRI_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KAVRI_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) is needed for the hardening flags; -DKAVRI_HARDENING=OFF "
                      "builds without them")
endif()

# kavri_dpkg_buildflags(<out list> <CPPFLAGS|CXXFLAGS|CFLAGS|LDFLAGS>)
function(kavri_dpkg_buildflags out kind)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "${KAVRI_DPKG_BUILDFLAGS}" --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${result})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

kavri_dpkg_buildflags(_cppflags CPPFLAGS)
kavri_dpkg_buildflags(_cxxflags CXXFLAGS)
kavri_dpkg_buildflags(_cflags CFLAGS)
kavri_dpkg_buildflags(_ldflags LDFLAGS)
foreach(flag -fstack-clash-protection -fcf-protection)
  foreach(list _cxxflags _cflags)
    if(NOT flag IN_LIST ${list})
      list(APPEND ${list} ${flag})
    endif()
  endforeach()
endforeach()
# The build folders never reach a binary: two builds in two folders stay the same.
list(APPEND _cppflags "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
add_compile_options(${_cppflags} "$<$<COMPILE_LANGUAGE:CXX>:${_cxxflags}>" "$<$<COMPILE_LANGUAGE:C>:${_cflags}>")
add_link_options(${_ldflags})
list(JOIN _cppflags " " _shown_cpp)
list(JOIN _cxxflags " " _shown_cxx)
list(JOIN _ldflags " " _shown_ld)
message(STATUS "Hardening: ${_shown_cpp} ${_shown_cxx}; link ${_shown_ld}")
