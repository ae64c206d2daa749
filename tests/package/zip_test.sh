#!/usr/bin/env bash
# The Windows .zip from scripts/package: it holds a static zorvik.exe, the
# text for Windows users and the licence; with a wine prefix, the zipped
# program runs.
#   zip_test.sh PACKAGE_DIR MINGW_OBJDUMP LICENSE [WINE64 WINEPREFIX]
set -uo pipefail
package_dir=$(realpath "$1") objdump=$2 license=$3 wine=${4:-} prefix=${5:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shopt -s nullglob
zips=("$package_dir"/*.zip)
[ ${#zips[@]} -eq 1 ] || { echo "FAIL: want one .zip in $package_dir, found ${#zips[@]}"; exit 1; }
zip=${zips[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cmake -E tar xf "$zip") || { echo "FAIL: cannot unpack $zip"; exit 1; }
top=$scratch/$(basename "$zip" .zip)
exe=$top/zorvik.exe
readme=$top/README.txt
license_txt=$top/LICENSE.txt

# Exactly the three files, under the archive's own folder.
listing=$(cd "$scratch" && find . -type f | sort | tr '\n' ' ')
folder=./$(basename "$zip" .zip)
want="$folder/LICENSE.txt $folder/README.txt $folder/zorvik.exe "
[ "$listing" = "$want" ] || fail "zip holds '$listing', want '$want'"
[ $failures -eq 0 ] || exit 1

[ "$(head -c 2 "$exe")" = MZ ] || fail "zorvik.exe is no Windows executable"
# Static: it imports system DLLs only, none of the compiler's runtime.
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "objdump shows no imports of zorvik.exe"
while read -r dll; do
  case ${dll,,} in
    libstdc++*|libgcc*|libwinpthread*) fail "zorvik.exe needs $dll beside it" ;;
  esac
done <<<"$imports"

# ASLR and NX, which cmake/hardening.cmake asks the linker for: the PE
# header's DLL characteristics, one name a line below DllCharacteristics.
characteristics=$("$objdump" -p "$exe" | sed -n '/^DllCharacteristics/,/^[^[:space:]]/{/^[[:space:]]/p}' | tr -d '[:blank:]')
for wanted in NX_COMPAT DYNAMIC_BASE HIGH_ENTROPY_VA; do
  grep -qxF "$wanted" <<<"$characteristics" || fail "zorvik.exe lacks $wanted (has: $(echo $characteristics))"
done

# Notepad-friendly: every line ends with CR LF, and the version is filled in.
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
! grep -q '@[A-Za-z_]*@' "$readme" || fail "README.txt keeps an unfilled @...@: $(grep '@' "$readme")"
grep -q 'zorvik notes.txt apple' "$readme" || fail "README.txt does not show how to run it"
# The licence is LICENSE, with CR LF line ends for Notepad.
[ "$(grep -c $'\r$' "$license_txt")" -eq "$(wc -l <"$license_txt")" ] || fail "LICENSE.txt has lines without CR LF"
cmp -s <(tr -d '\r' <"$license_txt") "$license" || fail "LICENSE.txt is not the text of LICENSE"

if [ -n "$wine" ]; then
  # Output to a file: nothing is drawn and the failure goes to standard error.
  (cd "$scratch" && WINEPREFIX=$prefix WINEDEBUG=-all "$wine" "$exe" none.txt apple \
     >"$scratch/out" 2>"$scratch/err" </dev/null)
  status=$?
  [ $status -eq 1 ] || fail "zorvik.exe on a missing file: status $status, want 1"
  grep -q '^zorvik: cannot open none.txt: ' "$scratch/err" || fail "zorvik.exe on a missing file said: $(cat "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "zorvik.exe wrote to standard output"
fi

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$zip"): contents and imports pass${wine:+, runs under wine}"
