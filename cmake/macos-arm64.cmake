# Build for macOS on Apple silicon with zig's C++ compiler, which carries
# macOS's C headers, libc++ and the system libraries' link stubs:
#   cmake -S . -B build/macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/macos-arm64.cmake -DZORVIK_ZIG=<zig>
# The program is compiled and linked here, never run: scripts/zig-test
# builds it and checks its link line.
set(zorvik_zig_system Darwin)
set(zorvik_zig_processor arm64)
set(zorvik_zig_target aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
