# A static build for x86-64 Linux against musl in place of glibc, with zig's
# C++ compiler, which carries musl and libc++:
#   cmake -S . -B build/musl -DCMAKE_TOOLCHAIN_FILE=cmake/musl-x86_64.cmake -DZORVIK_ZIG=<zig>
# The program runs on any x86-64 Linux. Only zorvik is built here: the
# native test suite runs the screen tests against it (ZORVIK_MUSL_PROGRAM;
# scripts/zig-test does both).
set(zorvik_zig_system Linux)
set(zorvik_zig_processor x86_64)
set(zorvik_zig_target x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# No C library to load at start: the program stands alone, a static PIE as
# the hardening flags ask. Every link is one, the configure step's checks
# too, so that zig builds its libraries for one kind of program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -pie")
