# Decides zorvik_build_tests from ZORVIK_TESTS, and finds what the test suite
# needs: GoogleTest, pkg-config and libvterm. A missing one stops an ON
# configure with one line that names the Debian package to install.
set(zorvik_build_tests OFF)
if(CMAKE_CROSSCOMPILING OR ZORVIK_TESTS STREQUAL "OFF" OR NOT ZORVIK_TESTS)
  if(ZORVIK_FUZZ)
    # The fuzz targets alone: the terminal target replays into libvterm.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  endif()
  return()
endif()

find_package(GTest QUIET)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()

set(zorvik_missing_package "")
if(NOT GTest_FOUND)
  set(zorvik_missing_package libgtest-dev)
elseif(NOT PKG_CONFIG_FOUND)
  set(zorvik_missing_package pkg-config)
elseif(NOT VTERM_FOUND)
  set(zorvik_missing_package libvterm-dev)
endif()

if(zorvik_missing_package STREQUAL "")
  set(zorvik_build_tests ON)
elseif(ZORVIK_TESTS STREQUAL "AUTO")
  message(STATUS "Test suite not built: it needs ${zorvik_missing_package} (apt-get install ${zorvik_missing_package})")
else()
  message(FATAL_ERROR "The test suite needs ${zorvik_missing_package}: apt-get install ${zorvik_missing_package}")
endif()
