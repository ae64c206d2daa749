#!/usr/bin/env bash
# scripts/cross-test builds, by default, every architecture that has a
# toolchain file cmake/linux-*.cmake: its list names each file's
# architecture once, and nothing else.
#   cross_test_list_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
listed=$("$source_dir/scripts/cross-test" --list) || { echo "FAIL: scripts/cross-test --list failed"; exit 1; }
expected=$(sed -n 's/^set(zorvik_cross_debian_architecture \([^)]*\))$/\1/p' "$source_dir"/cmake/linux-*.cmake | sort)
[ -n "$expected" ] || { echo "FAIL: no architecture in cmake/linux-*.cmake"; exit 1; }
if [ "$listed" != "$expected" ]; then
  echo "FAIL: scripts/cross-test builds [$(echo $listed)], the toolchain files are for [$(echo $expected)]"
  exit 1
fi
echo "scripts/cross-test builds every toolchain file's architecture: $(echo $listed)"
