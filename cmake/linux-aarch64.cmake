# Cross build for Debian's arm64 (64-bit, little-endian), run under qemu-aarch64:
#   cmake -S . -B build/cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
# Needs g++-aarch64-linux-gnu and qemu-user; the test suite also libgtest-dev:arm64 and
# libvterm-dev:arm64 (dpkg --add-architecture arm64 first). scripts/cross-test
# builds and tests it.
set(zorvik_cross_processor aarch64)
set(zorvik_cross_compiler aarch64-linux-gnu)
set(zorvik_cross_multiarch aarch64-linux-gnu)
set(zorvik_cross_debian_architecture arm64)
set(zorvik_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
