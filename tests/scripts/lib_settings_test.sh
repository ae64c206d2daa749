#!/usr/bin/env bash
# What scripts/lib.sh sets for every script: as many jobs as nproc counts
# CPUs, but at most 8 (the machine is shared), and the wine64 on the PATH,
# else Debian's, which is not on it.
#   lib_settings_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
source "$source_dir/tests/scripts/stand_ins.sh"

# CPUs nproc counts, and the jobs that makes.
for case in 1:1 2:2 7:7 8:8 9:8 15:8 64:8; do
  cpus=${case%:*} expected=${case#*:}
  stand_in "$scratch/bin/nproc" "echo $cpus"
  jobs=$(PATH="$scratch/bin:$PATH" bash -c 'source "$1/scripts/lib.sh" && echo "$jobs"' _ "$source_dir")
  [ "$jobs" = "$expected" ] || fail "$cpus CPUs: $jobs jobs, where $expected are due"
done

stand_in "$scratch/bin/wine64"
wine64() {  # wine64 PATH: what wine64_program says with that PATH
  bash -c 'source "$1/scripts/lib.sh" && PATH=$2 && wine64_program' _ "$source_dir" "$1"
}
program=$(wine64 "$scratch/bin:$PATH")
[ "$program" = "$scratch/bin/wine64" ] || fail "with $scratch/bin/wine64 on the PATH, wine64 is '$program'"
mkdir -p "$scratch/empty"
program=$(wine64 "$scratch/empty")
[ "$program" = /usr/lib/wine/wine64 ] || fail "with no wine64 on the PATH, wine64 is '$program', not Debian's"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/lib.sh: at most 8 jobs, never more than CPUs; wine64 from the PATH, else Debian's"
