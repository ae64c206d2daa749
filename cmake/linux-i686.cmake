# Cross build for Debian's i386 (32-bit, little-endian), run under qemu-i386:
#   cmake -S . -B build/cross-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
# Needs g++-i686-linux-gnu and qemu-user; the test suite also libgtest-dev:i386 and
# libvterm-dev:i386 (dpkg --add-architecture i386 first). scripts/cross-test
# builds and tests it.
set(zorvik_cross_processor i686)
set(zorvik_cross_compiler i686-linux-gnu)
set(zorvik_cross_multiarch i386-linux-gnu)
set(zorvik_cross_debian_architecture i386)
set(zorvik_cross_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
