# The shared part of the toolchain files for Debian's Linux cross compilers
# (cmake/linux-*.cmake), which set before including it:
#   zorvik_cross_processor  CMAKE_SYSTEM_PROCESSOR of the machine
#   zorvik_cross_compiler   the compilers' prefix, as in <prefix>-g++
#   zorvik_cross_multiarch  Debian's multiarch name of the machine, the
#                           folder under /usr/lib of its packages' libraries
#   zorvik_cross_debian_architecture  Debian's name of the machine, ARCH in
#                           the package names libgtest-dev:ARCH
#   zorvik_cross_qemu       the qemu-user program that runs its programs
# Programs built here run under qemu, so that ctest runs the native test
# suite on that machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${zorvik_cross_processor})

find_program(CMAKE_CXX_COMPILER NAMES ${zorvik_cross_compiler}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${zorvik_cross_compiler}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${zorvik_cross_multiarch})

find_program(zorvik_cross_emulator NAMES ${zorvik_cross_qemu} REQUIRED)
# The library root of the programs is /: the machine's dynamic loader and
# libraries are those of Debian's multiarch packages (libc6:ARCH,
# libstdc++6:ARCH, libvterm0:ARCH), whose loader sits where the machine's
# programs look for it. The cross compiler's copies under /usr/<prefix> do
# not do: their loader is of another libc6 build than the libc6:ARCH that
# libvterm0:ARCH brings, and the two mixed abort at start.
set(CMAKE_CROSSCOMPILING_EMULATOR ${zorvik_cross_emulator} -L /)

# The machine's pkg-config files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${zorvik_cross_multiarch}/pkgconfig:/usr/share/pkgconfig)
