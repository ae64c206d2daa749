#!/usr/bin/env bash
# The compiler scripts that cmake/zig.cmake writes into a build tree, with a
# zig stand-in: each passes its arguments on to zig, after the tool and the
# target, with zig's cache in the tree, but for the compilers' -Wl,-v, which
# CMake's look at a compiler for macOS passes and zig's linker refuses; and a
# configure in which that look fails stops, where CMake alone goes on.
#   zig_wrappers_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
source "$source_dir/tests/scripts/stand_ins.sh"

# A zig that notes each argument in brackets, and the cache it was given.
noting_zig=$scratch/noting/zig
stand_in "$noting_zig" '
for argument do printf "[%s]" "$argument"; done
echo " cache $ZIG_GLOBAL_CACHE_DIR $ZIG_LOCAL_CACHE_DIR"'

# A zig that compiles with this machine's compiler and links as zig's linker
# does in one respect: it refuses the argument $refused ("-Wl,-v" unless set)
# with zig's words. Its "program" is its objects joined, where CMake finds
# the strings its look at the compiler reads.
building_zig=$scratch/building/zig
stand_in "$building_zig" '
tool=$1 compile="" output="" objects="" previous=""
shift
for argument do
  shift
  if [ "$previous" = -target ]; then previous=""; continue; fi
  previous=$argument
  [ "$argument" != "${refused:--Wl,-v}" ] || { echo "error: unsupported linker arg: ${argument#-Wl,}" >&2; exit 1; }
  case $argument in
    -target) continue ;;
    -c) compile=yes ;;
  esac
  set -- "$@" "$argument"
done
[ -z "$compile" ] || exec "$tool" "$@"
while [ $# -gt 0 ]; do
  case $1 in
    -o) output=$2; shift ;;
    *.o) objects="$objects $1" ;;
  esac
  shift
done
cat $objects >"$output"'
mkdir -p "$scratch/none" "$scratch/cxx"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(wrappers LANGUAGES NONE)\n' >"$scratch/none/CMakeLists.txt"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(look LANGUAGES CXX)\n' >"$scratch/cxx/CMakeLists.txt"

# configure PROJECT BUILD TOOLCHAIN ZIG: the status of a configure with that
# toolchain file of cmake/ and that zig; its output in $scratch/log.
configure() {
  cmake -S "$scratch/$1" -B "$scratch/$2" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/$3.cmake" -DZORVIK_ZIG="$4" \
    >"$scratch/log" 2>&1
}

# What zig is given for each tool's call, for a target of either system.
for toolchain_target in macos-arm64:aarch64-macos musl-x86_64:x86_64-linux-musl; do
  toolchain=${toolchain_target%:*} target=${toolchain_target#*:}
  build=$toolchain
  if ! configure none "$build" "$toolchain" "$noting_zig"; then
    fail "$toolchain: the configure failed"
    cat "$scratch/log"
    continue
  fi
  wrappers=$scratch/$build/zig
  cache=$wrappers/cache
  # tool|its arguments (one a line)|what zig must be given
  calls_and_arguments=(
    "c++|-v\n-Wl,-v\n-Wl,-search_paths_first\na b.o\n-o\nprogram|[c++][-target][$target][-v][-Wl,-search_paths_first][a b.o][-o][program]"
    "cc|-Wl,-v\n-c\nx.c\n-Wl,-v|[cc][-target][$target][-c][x.c]"
    "c++||[c++][-target][$target]"
    "ar|qc\nlib a.a\n-Wl,-v|[ar][qc][lib a.a][-Wl,-v]"
    "ranlib|lib.a|[ranlib][lib.a]"
  )
  for case in "${calls_and_arguments[@]}"; do
    tool=${case%%|*} rest=${case#*|}
    arguments=() expected=${rest#*|}
    [ -z "${rest%%|*}" ] || mapfile -t arguments < <(printf -- "%b\n" "${rest%%|*}")
    given=$("$wrappers/$tool" "${arguments[@]}")
    [ "$given" = "$expected cache $cache $cache" ] ||
      fail "$toolchain: zig/$tool with [${arguments[*]}] gave zig $given, not $expected with the cache $cache"
  done
done

# CMake's look at a compiler for macOS passes -v -Wl,-v: it succeeds.
if ! configure cxx macos-look macos-arm64 "$building_zig"; then
  fail "macos-arm64: the configure with a zig that refuses -Wl,-v failed"
  cat "$scratch/log"
elif ! grep -q "Detecting CXX compiler ABI info - done" "$scratch/log"; then
  fail "macos-arm64: CMake's look at the compiler did not succeed"
  cat "$scratch/log"
fi
# A look that fails where a plain program builds (here a zig that refuses
# CMake's -v) stops the configure, and says so.
export refused=-v
if configure cxx macos-refused macos-arm64 "$building_zig"; then
  fail "macos-arm64: the configure went on after CMake's look at the compiler failed"
  grep "ABI" "$scratch/log"
elif ! grep -q "Detecting CXX compiler ABI info - failed" "$scratch/log" ||
     ! grep -q "CMake's look at the CXX compiler" "$scratch/log"; then
  fail "macos-arm64: the configure failed, but not on CMake's look at the compiler"
  cat "$scratch/log"
fi
unset refused

[ "$failures" -eq 0 ] || exit 1
echo "cmake/zig.cmake: zig given every argument but the compilers' -Wl,-v; a failed look at the compiler stops the configure"
