#!/usr/bin/env bash
# configure_tree (scripts/lib.sh), which every script that builds with a
# toolchain file configures with: a new tree gets the file; a tree configured
# without it, or with another, is refused, so that a native tree where a
# cross build belongs is not built and tested as if it were the cross build.
#   configure_tree_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A toolchain file that changes nothing: the tree builds natively, but as a
# tree configured with it.
toolchain=$scratch/plain-toolchain.cmake
echo '# nothing to set' >"$toolchain"
other=$scratch/other-toolchain.cmake
echo '# nothing to set either' >"$other"
configure() {  # configure BUILD_DIR TOOLCHAIN_FILE: the status of configure_tree
  (source "$source_dir/scripts/lib.sh" && configure_tree "$1" "$2" -DZORVIK_TESTS=OFF) >"$scratch/log" 2>&1
}

configure "$scratch/new" "$toolchain" || { fail "a new tree with a toolchain file was refused"; cat "$scratch/log"; }
configure "$scratch/new" "$toolchain" || { fail "the tree made with that toolchain file was refused again"; cat "$scratch/log"; }
configure "$scratch/new" "$other" && fail "a tree made with another toolchain file was taken"
configure "$scratch/native" "" || { fail "a native tree was refused"; cat "$scratch/log"; }
if configure "$scratch/native" "$toolchain"; then
  fail "a native tree was taken as a build with a toolchain file"
elif ! grep -q "is not a build with" "$scratch/log"; then
  fail "a native tree was refused without saying why"
  cat "$scratch/log"
fi
[ "$failures" -eq 0 ] || exit 1
echo "configure_tree: a tree with its toolchain file, and no other"
