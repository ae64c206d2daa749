# Decides zorvik_build_tests from ZORVIK_TESTS, and finds what the test suite
# needs: GoogleTest, pkg-config and libvterm. Missing ones stop an ON
# configure with one line that names every Debian package to install.
#
# A cross build has the test suite only where its programs run on this
# machine, through CMAKE_CROSSCOMPILING_EMULATOR (cmake/debian-cross.cmake);
# its libraries come from the packages of the machine's architecture.
set(zorvik_build_tests OFF)
if((CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR) OR ZORVIK_TESTS STREQUAL "OFF" OR NOT ZORVIK_TESTS)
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

set(zorvik_target_architecture "")
if(CMAKE_CROSSCOMPILING)
  set(zorvik_target_architecture ":${zorvik_cross_debian_architecture}")
endif()
set(zorvik_missing_packages "")
if(NOT GTest_FOUND)
  list(APPEND zorvik_missing_packages libgtest-dev${zorvik_target_architecture})
endif()
if(NOT PKG_CONFIG_FOUND)
  list(APPEND zorvik_missing_packages pkg-config)
endif()
if(NOT VTERM_FOUND)
  list(APPEND zorvik_missing_packages libvterm-dev${zorvik_target_architecture})
endif()
list(JOIN zorvik_missing_packages " " zorvik_missing_packages)

if(zorvik_missing_packages STREQUAL "")
  set(zorvik_build_tests ON)
elseif(ZORVIK_TESTS STREQUAL "AUTO")
  message(STATUS "Test suite not built: it needs ${zorvik_missing_packages} (apt-get install ${zorvik_missing_packages})")
else()
  message(FATAL_ERROR "The test suite needs ${zorvik_missing_packages}: apt-get install ${zorvik_missing_packages}")
endif()
