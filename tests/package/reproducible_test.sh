#!/usr/bin/env bash
# The archives are reproducible: scripts/package, run again from a copy of
# the source in another folder, at another time and with SOURCE_DATE_EPOCH
# unset, gives a .deb and a .zip identical byte for byte to those in
# PACKAGE_DIR. Where they differ, names the files inside that do.
#   reproducible_test.sh PACKAGE_DIR SOURCE_DIR
set -uo pipefail
package_dir=$(realpath "$1") source_dir=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Another folder, of another length, than any the first build had.
copy=$scratch/a/longer/folder/zorvik-source
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude='./build[-_]*' --exclude=./.git -cf - . | tar -C "$copy" -xf - ||
  { echo "FAIL: cannot copy $source_dir"; exit 1; }
(cd "$copy" && env -u SOURCE_DATE_EPOCH scripts/package "$scratch/packages") >"$scratch/package.log" 2>&1 ||
  { tail -n 30 "$scratch/package.log"; echo "FAIL: scripts/package in the copy"; exit 1; }

# The files of both archives that differ, each unpacked with its own tool.
unpack() {
  case $1 in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.zip) (mkdir -p "$2" && cd "$2" && cmake -E tar xf "$1") ;;
  esac
}
compared=0
for first in "$package_dir"/*.deb "$package_dir"/*.zip; do
  [ -f "$first" ] || { fail "no $(basename "$first") in $package_dir"; continue; }
  second=$scratch/packages/$(basename "$first")
  compared=$((compared + 1))
  if [ ! -f "$second" ]; then
    fail "the second build made no $(basename "$first")"
  elif ! cmp -s "$first" "$second"; then
    unpack "$first" "$scratch/first-$compared"
    unpack "$second" "$scratch/second-$compared"
    differing=$(diff -rq "$scratch/first-$compared" "$scratch/second-$compared" | sed "s|$scratch/||g")
    fail "$(basename "$first") differs between the builds: ${differing:-the same files, other archive bytes}"
  fi
done
[ $compared -eq 2 ] || fail "compared $compared archives, want the .deb and the .zip"
[ $failures -eq 0 ] || exit 1
echo "the .deb and the .zip built again in another folder are identical byte for byte"
