#!/usr/bin/env bash
# What `cmake --install` puts under a prefix of a native build: the program,
# its manual page, the copyright file and the changelog, and nothing else
# (the lintian overrides belong to the .deb alone).
#   install_test.sh BUILD_DIR
set -uo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/prefix" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log"; echo "FAIL: cmake --install $build_dir"; exit 1; }
installed=$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')
want="./bin/zorvik ./share/doc/zorvik/changelog.gz ./share/doc/zorvik/copyright ./share/man/man1/zorvik.1.gz "
[ "$installed" = "$want" ] || { echo "FAIL: cmake --install puts '$installed', want '$want'"; exit 1; }
[ -x "$scratch/prefix/bin/zorvik" ] || { echo "FAIL: bin/zorvik is not executable"; exit 1; }
echo "cmake --install: $want"
