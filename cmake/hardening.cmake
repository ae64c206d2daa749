# Hardening: the flags that Debian's dpkg-buildflags gives with hardening on,
# for the release build, the packaged binary and every other native build:
#   -D_FORTIFY_SOURCE=3 (2 where the compiler lacks 3), only where the build
#       optimises (the checks need it; g++ warns without it)
#   -fstack-protector-strong, -fstack-clash-protection, -fcf-protection
#   PIE, and the relocations read-only before start-up: -z relro -z now
# The code generation flags go to the link too, so that the link-time
# optimisation of a Release build compiles with them.
#
# Each flag goes in where the toolchain takes it: a compile flag when the
# compiler takes it without a word, even with -Werror (clang ignores
# -fstack-clash-protection outside Linux, and says so), a link flag when the
# linker takes it (check_linker_flag). -z relro and -z now are ELF's: a
# macOS program (Mach-O) keeps what its toolchain gives it, the stack
# protector, _FORTIFY_SOURCE and PIE, which is its default, and goes without
# the two. Zig's linker for macOS takes -z without a word and ignores it, so
# there the check alone would let them through (tests/macos reads the
# macOS link line for such options).
#
# The sanitizer and fuzz builds go without: AddressSanitizer checks every
# access itself, and fortified calls would hide some from it. -DZORVIK_HARDENING=OFF
# builds without them too (to compare the speed, for example).
#
# The Windows cross build keeps what the mingw-w64 linker sets by default,
# said explicitly here: ASLR (dynamic base, high-entropy addresses) and NX
# (no execution of data pages). -fstack-protector-strong is left out there:
# with -static it links libssp in, but imports ADVAPI32.dll (for the
# canary's random value), a DLL that zorvik.exe does not use otherwise.
option(ZORVIK_HARDENING "Compile and link with the hardening flags of Debian's dpkg-buildflags" ON)
if(NOT ZORVIK_HARDENING OR ZORVIK_SANITIZE OR ZORVIK_FUZZ)
  return()
endif()

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# Level 3 needs the compiler's __builtin_dynamic_object_size (g++ 12, clang 9).
check_cxx_source_compiles([[
#if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
#error no __builtin_dynamic_object_size
#endif
int main() { return 0; }
]] zorvik_fortify_3)
if(zorvik_fortify_3)
  set(zorvik_fortify_level 3)
else()
  set(zorvik_fortify_level 2)
endif()
# -U first: some compilers define a level of their own.
add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${zorvik_fortify_level}>")

set(zorvik_hardening_flags -fstack-protector-strong)
# Not every machine has these two (-fcf-protection is x86's, and clang
# probes the stack on Linux alone).
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "zorvik_has${flag}" variable)
  check_cxx_compiler_flag(${flag} ${variable})
  if(${variable})
    list(APPEND zorvik_hardening_flags ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(-fPIE ${zorvik_hardening_flags})

set(zorvik_link_hardening_flags "")
check_linker_flag(CXX -pie zorvik_links_pie)
if(zorvik_links_pie)
  list(APPEND zorvik_link_hardening_flags "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
endif()
if(NOT APPLE)
  foreach(keyword relro now)
    check_linker_flag(CXX LINKER:-z,${keyword} zorvik_links_z_${keyword})
    if(zorvik_links_z_${keyword})
      list(APPEND zorvik_link_hardening_flags LINKER:-z,${keyword})
    endif()
  endforeach()
endif()
add_link_options(${zorvik_hardening_flags} ${zorvik_link_hardening_flags})
