# Cross build of zorvik.exe for 64-bit Windows with Debian's mingw-w64.
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The win32 threads variant of the compiler is used: the program makes its
# one thread with CreateThread, and this variant links statically without
# the winpthread runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zorvik_mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${zorvik_mingw_prefix}-g++-win32 ${zorvik_mingw_prefix}-g++)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "The Windows build needs the mingw-w64 compiler ${zorvik_mingw_prefix}-g++: "
                      "apt-get install g++-mingw-w64-x86-64")
endif()
find_program(CMAKE_C_COMPILER NAMES ${zorvik_mingw_prefix}-gcc-win32 ${zorvik_mingw_prefix}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${zorvik_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${zorvik_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
