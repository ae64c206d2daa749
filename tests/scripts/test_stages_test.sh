#!/usr/bin/env bash
# scripts/test, run with every program and script it calls stood in for
# (tests/scripts/stand_ins.sh): the stages that ZORVIK_SKIP_CROSS and
# ZORVIK_SKIP_ZIG leave out, each by its own variable; the wine64 on the PATH
# boots the Windows build's wine prefix; the builds and tests take the jobs
# of scripts/lib.sh.
#   test_stages_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
source "$source_dir/tests/scripts/stand_ins.sh"

bin=$scratch/bin
cmake_stand_in "$bin/cmake"
for program in ctest wineserver; do stand_in "$bin/$program"; done
stand_in "$bin/wine64" 'echo "wine64 in WINEPREFIX=$WINEPREFIX" >>"$calls"'
stand_in "$bin/nproc" "echo 15"

# run NAME=VALUE...: scripts/test in a new scratch repository with those
# variables; its calls in $calls.
run() {
  local root=$scratch/root
  rm -rf "$root" "$calls"
  copy_scripts "$root" test
  for script in install-packages format package tidy cross-test zig-test fuzz; do
    stand_in "$root/scripts/$script"
  done
  if ! env -u ZORVIK_SKIP_CROSS -u ZORVIK_SKIP_ZIG PATH="$bin:$PATH" "$@" "$root/scripts/test" >"$scratch/log" 2>&1; then
    fail "scripts/test with [$*] failed"
    cat "$scratch/log"
  fi
}

# The stand-in wine64 must be the one scripts/test boots, not a real one.
program=$(PATH="$bin:$PATH" bash -c 'source "$1/scripts/lib.sh" && wine64_program' _ "$source_dir")
if [ "$program" != "$bin/wine64" ]; then
  fail "the wine64 on the PATH is not the one scripts/lib.sh runs, but $program: scripts/test left unrun"
  exit 1
fi

# The variables, and whether the cross and the zig stages run with them.
cases=(
  "|cross zig"
  "ZORVIK_SKIP_CROSS=1|zig"
  "ZORVIK_SKIP_ZIG=1|cross"
  "ZORVIK_SKIP_CROSS=1 ZORVIK_SKIP_ZIG=1|"
  "ZORVIK_SKIP_CROSS=0 ZORVIK_SKIP_ZIG=0|cross zig"
)
for case in "${cases[@]}"; do
  read -ra variables <<<"${case%|*}"
  expected=${case#*|}
  run "${variables[@]}"
  ran=""
  ! called "cross-test" || ran+=" cross"
  ! called "zig-test" || ran+=" zig"
  [ "${ran# }" = "$expected" ] || fail "with [${variables[*]}] the stages [${ran# }] ran, not [$expected]"
done

# The last run had both: where the wine prefix came from, and the jobs.
prefix=$scratch/root/build/win/wineprefix
called "wine64 wineboot --init" || fail "the wine prefix was not booted with the wine64 on the PATH"
grep -Fqx "wine64 in WINEPREFIX=$prefix" "$calls" || fail "wine64 did not boot $prefix"
for command in "cmake --build build/(win|test|asan)" "ctest --test-dir build/(test|asan)"; do
  grep -E "^$command " "$calls" | grep -Evq -- "-j 8( |$)" && fail "not on 8 jobs of 15 CPUs: $(grep -E "^$command " "$calls" | grep -Ev -- "-j 8( |$)")"
done
[ "$(grep -Ec "^(cmake --build|ctest) " "$calls")" -eq 5 ] || fail "not 3 builds and 2 test runs: $(grep -E "^(cmake --build|ctest) " "$calls")"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/test: each stage left out by its own variable; wine64 from the PATH; 8 jobs of 15 CPUs"
