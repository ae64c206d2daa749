#!/usr/bin/env bash
# The .deb from scripts/package, unpacked into a scratch root with dpkg -x:
# it holds the binary and the manual page, has its library dependencies,
# and the installed binary runs.   deb_test.sh PACKAGE_DIR SOURCE_DIR
set -uo pipefail
package_dir=$(realpath "$1") source_dir=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shopt -s nullglob
debs=("$package_dir"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: want one .deb in $package_dir, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x $deb"; exit 1; }
zorvik=$root/usr/bin/zorvik

# What the package holds.
[ -x "$zorvik" ] || fail "no executable usr/bin/zorvik in the package"
cmp -s "$root/usr/share/man/man1/zorvik.1" "$source_dir/doc/zorvik.1" ||
  fail "usr/share/man/man1/zorvik.1 is missing or differs from doc/zorvik.1"
[ "$(dpkg-deb -f "$deb" Package)" = zorvik ] || fail "package name is not zorvik"
# dpkg-shlibdeps fills Depends; without it the package would claim no libc.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: '$depends'"
done
[ $failures -eq 0 ] || exit 1

printf 'apple pie\r\nbanana\r\napple apple\r\n' >"$scratch/a.txt"
mkdir "$scratch/folder"

# Runs with standard output not a terminal: nothing on it, the status, and
# what reaches standard error.
#   name | arguments (| separated) | status | standard error
runs=(
  "counted|$scratch/a.txt|apple|0|"
  "missing file|$scratch/none.txt|apple|1|Cannot open $scratch/none.txt: No such file or directory"
  "directory|$scratch/folder|apple|1|Cannot open $scratch/folder: Is a directory"
  "word missing|$scratch/a.txt||2|"
  "no arguments|||2|"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name file word want_status want_error <<<"$run"
  arguments=()
  [ -n "$file" ] && arguments+=("$file")
  [ -n "$word" ] && arguments+=("$word")
  "$zorvik" "${arguments[@]}" >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  [ $status -eq "$want_status" ] || fail "$name: status $status, want $want_status"
  [ ! -s "$scratch/out" ] || fail "$name: wrote to standard output: $(head -c 200 "$scratch/out")"
  if [ -z "$want_error" ]; then
    [ ! -s "$scratch/err" ] || fail "$name: wrote to standard error: $(head -c 200 "$scratch/err")"
  else
    [ "$(cat "$scratch/err")" = "$want_error" ] || fail "$name: standard error '$(cat "$scratch/err")', want '$want_error'"
  fi
done

# On a terminal (a pseudo-terminal from script(1)) the report shows the count.
TERM=xterm script -qec "'$zorvik' '$scratch/a.txt' apple" /dev/null </dev/null >"$scratch/screen"
status=$?
[ $status -eq 0 ] || fail "on a terminal: status $status, want 0"
plain=$(sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$scratch/screen")
[[ $plain == *'"apple" count: 2'* ]] || fail "on a terminal: no report '\"apple\" count: 2' in: $plain"

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb"): contents, dependencies and ${#runs[@]} runs + 1 on a terminal pass"
