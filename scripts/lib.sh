# What the scripts here share; each sources this file first:
#   source "$(dirname "$0")/lib.sh"
# It moves to the repository's root (the scripts run from there) and sets
# `root` and `jobs`.
# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source it

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# stage TEXT: a stage's heading, with the time of day, so that a log shows
# what each stage took.
stage() { echo "== $(date +%T) $*"; }

# The machine is shared with other builds: at most 8 jobs.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# What a native build of the program needs, and what its test suite needs
# besides (the screen tests' libvterm and tmux, the manual page's groff, the
# C.UTF-8 locale of the screen tests), as Debian names them.
build_packages=(cmake make g++)
test_packages=(pkg-config libgtest-dev libvterm-dev groff-base locales tmux)

# configure_tree BUILD_DIR TOOLCHAIN_FILE [CMAKE ARGUMENT...]: configures a
# build tree with the arguments. The toolchain file (empty for none) goes
# only to a new tree: a configured one keeps its own, and CMake warns of one
# given again. Fails when the tree then is not a build with that toolchain
# file: a tree made otherwise (a native one where a cross build belongs)
# would build and test the wrong machine, and pass.
configure_tree() {
  local build=$1 toolchain=$2
  shift 2
  local toolchain_argument=()
  if [ -n "$toolchain" ] && [ ! -f "$build/CMakeCache.txt" ]; then
    toolchain_argument=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  fi
  cmake -S . -B "$build" "${toolchain_argument[@]}" "$@"
  [ -n "$toolchain" ] || return 0
  local configured
  configured=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ -z "$configured" ] || [ "$(realpath -m "$configured")" != "$(realpath -m "$toolchain")" ]; then
    echo "FAIL: $build is not a build with $toolchain (its toolchain file: ${configured:-none});" \
      "remove it and run again" >&2
    return 1
  fi
}

# wine64: on PATH where a package puts it there, else where Debian's does.
wine64_program() {
  command -v wine64 || echo /usr/lib/wine/wine64
}
