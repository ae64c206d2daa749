# What the script tests share, sourced after `source_dir` is set: a scratch
# folder, a count of failures, and stand-ins for the programs the scripts
# call, each writing its name and arguments as one line into $calls, so that
# a script runs in a second and nothing is built, installed or booted.
# shellcheck shell=bash disable=SC2154  # source_dir is the sourcing test's

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
calls=$scratch/calls
export calls
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# stand_in PATH [COMMAND]: an executable at PATH that notes its call, then
# runs COMMAND (shell code; its arguments are "$@").
stand_in() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\necho "%s $*" >>"$calls"\n%s\n' "$(basename "$1")" "${2:-}" >"$1"
  chmod +x "$1"
}

# cmake_stand_in PATH: a cmake that configures nothing, but leaves the cache
# file that scripts/lib.sh's configure_tree reads: a configure with -B DIR
# makes DIR/CMakeCache.txt, with the toolchain file it was given.
cmake_stand_in() {
  stand_in "$1" '
build="" toolchain="" previous=""
for argument do
  [ "$previous" != -B ] || build=$argument
  case $argument in -DCMAKE_TOOLCHAIN_FILE=*) toolchain=${argument#*=} ;; esac
  previous=$argument
done
[ -n "$build" ] || exit 0
mkdir -p "$build"
[ -z "$toolchain" ] || echo "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" >>"$build/CMakeCache.txt"
touch "$build/CMakeCache.txt"'
}

# copy_scripts ROOT SCRIPT...: a scratch repository ROOT with the project's
# scripts/lib.sh and the named scripts, which thus take ROOT for the
# project's root; every other script they run is added as a stand-in.
copy_scripts() {
  local root=$1
  shift
  mkdir -p "$root/scripts"
  cp "$source_dir/scripts/lib.sh" "$root/scripts/"
  for script in "$@"; do cp "$source_dir/scripts/$script" "$root/scripts/"; done
}

# called PATTERN: whether a call noted so far matches the extended regular
# expression PATTERN, from the start of its line.
called() { grep -Eq "^($1)" "$calls"; }
