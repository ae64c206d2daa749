#!/usr/bin/env bash
# The folder scripts/package makes holds the release and nothing else: the
# .deb and the .zip, no staging tree of CPack's beside them.
#   release_folder_test.sh PACKAGE_DIR
set -uo pipefail
package_dir=$(realpath "$1")
listing=$(cd "$package_dir" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
shopt -s nullglob
debs=("$package_dir"/*.deb)
zips=("$package_dir"/*.zip)
want=$(printf '%s\n' "${debs[@]##*/}" "${zips[@]##*/}" | sort | tr '\n' ' ')
if [ ${#debs[@]} -ne 1 ] || [ ${#zips[@]} -ne 1 ] || [ "$listing" != "$want" ]; then
  echo "FAIL: $package_dir holds: $listing(want one .deb and one .zip, nothing else)"
  exit 1
fi
echo "the release folder holds $listing"
