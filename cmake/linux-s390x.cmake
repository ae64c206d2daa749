# Cross build for Debian's s390x (64-bit, big-endian), run under qemu-s390x:
#   cmake -S . -B build/cross-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
# Needs g++-s390x-linux-gnu and qemu-user; the test suite also libgtest-dev:s390x and
# libvterm-dev:s390x (dpkg --add-architecture s390x first). scripts/cross-test
# builds and tests it.
set(zorvik_cross_processor s390x)
set(zorvik_cross_compiler s390x-linux-gnu)
set(zorvik_cross_multiarch s390x-linux-gnu)
set(zorvik_cross_debian_architecture s390x)
set(zorvik_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
