# The shared part of the toolchain files that build with zig's C and C++
# compilers (cmake/macos-*.cmake, cmake/musl-x86_64.cmake), which set
# before including it:
#   zorvik_zig_system     CMAKE_SYSTEM_NAME of the machine
#   zorvik_zig_processor  CMAKE_SYSTEM_PROCESSOR of the machine
#   zorvik_zig_target     zig's name of the machine, as in -target <name>
# ZORVIK_ZIG names the zig program (scripts/zig-test installs zig 0.11 into
# build/zig with npm); without it zig is looked for on the PATH.
#
# Zig carries the machine's C library headers and its libc++ and builds
# them from source on first use. The compiler, the archiver and ranlib are
# small scripts written into the build tree (zig/), each calling zig with
# the target, its cache in the build tree (zig/cache) too, so that nothing
# lands in the home folder.
set(CMAKE_SYSTEM_NAME ${zorvik_zig_system})
set(CMAKE_SYSTEM_PROCESSOR ${zorvik_zig_processor})

# Zig builds its libc++ for each optimisation mode anew, which takes a
# minute or more. With the target named here CMake identifies the compiler
# from an object file, without a link, and the checks of the configure step
# compile and link as a Release build does: one libc++ serves them all.
set(CMAKE_CXX_COMPILER_TARGET ${zorvik_zig_target})
set(CMAKE_C_COMPILER_TARGET ${zorvik_zig_target})
if(CMAKE_BUILD_TYPE)
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
else()
  set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
endif()
# Without link-time optimisation: zig's linker for macOS has none, and for
# Linux it would build its libraries once more, as bitcode.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)

# The checks of try_compile read this file again, in a project of their
# own, and take the compilers found below from the build tree.
get_property(zorvik_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(zorvik_in_try_compile)
  return()
endif()

if(NOT ZORVIK_ZIG)
  find_program(ZORVIK_ZIG zig)
endif()
if(NOT ZORVIK_ZIG)
  message(FATAL_ERROR "The ${zorvik_zig_target} build needs zig 0.11: -DZORVIK_ZIG=<path of zig> "
                      "(scripts/zig-test installs it into build/zig)")
endif()
set(ZORVIK_ZIG ${ZORVIK_ZIG} CACHE FILEPATH "The zig program of the build's compilers")

set(zorvik_zig_wrappers ${CMAKE_BINARY_DIR}/zig)
set(zorvik_zig_cache ${zorvik_zig_wrappers}/cache)
foreach(tool IN ITEMS c++ cc ar ranlib)
  set(arguments ${tool})
  set(filter "")
  if(tool MATCHES "^c")
    string(APPEND arguments " -target ${zorvik_zig_target}")
    # CMake's look at the compiler asks the linker for its search paths with
    # -Wl,-v, which zig's linker refuses; the compiler's own -v says them.
    set(filter [[
for argument do
  shift
  [ "$argument" = -Wl,-v ] || set -- "$@" "$argument"
done
]])
  endif()
  file(CONFIGURE OUTPUT ${zorvik_zig_wrappers}/${tool} @ONLY CONTENT [[
#!/bin/sh
# zig @tool@ for @zorvik_zig_target@, written by cmake/zig.cmake.
ZIG_GLOBAL_CACHE_DIR='@zorvik_zig_cache@'
ZIG_LOCAL_CACHE_DIR='@zorvik_zig_cache@'
export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR
@filter@exec '@ZORVIK_ZIG@' @arguments@ "$@"
]])
  file(CHMOD ${zorvik_zig_wrappers}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# CMake goes on when its look at a compiler (a program compiled and linked
# with the compiler's verbose flags, from which it learns the sizes and the
# libraries the compiler links by itself) fails, as long as a plain program
# builds: "Detecting CXX compiler ABI info - failed", and nothing else says
# it. A zig argument the scripts above let through fails just so; the check
# after project() stops the configure on it.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/zig_abi_check.cmake)

set(CMAKE_CXX_COMPILER ${zorvik_zig_wrappers}/c++)
set(CMAKE_C_COMPILER ${zorvik_zig_wrappers}/cc)
set(CMAKE_AR ${zorvik_zig_wrappers}/ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${zorvik_zig_wrappers}/ranlib CACHE FILEPATH "Ranlib")
