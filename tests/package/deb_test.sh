#!/usr/bin/env bash
# The .deb from scripts/package, unpacked into a scratch root with dpkg -x:
# it holds the binary, the manual page, the copyright file and the
# changelog as Debian wants them, lintian finds no error or warning in it,
# the binary is hardened, has its library dependencies, and runs.
#   deb_test.sh PACKAGE_DIR SOURCE_DIR COMPILER
# COMPILER is the native C++ compiler, whose C library start files tell
# whether a program linked with them can be marked for control-flow
# protection at all.
set -uo pipefail
package_dir=$(realpath "$1") source_dir=$(realpath "$2") compiler=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in lintian:lintian hardening-check:devscripts man:man-db readelf:binutils objdump:binutils \
            dpkg-parsechangelog:dpkg-dev; do
  command -v "${tool%%:*}" >/dev/null || { echo "FAIL: no ${tool%%:*}: apt-get install ${tool#*:}"; exit 1; }
done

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
doc=$root/usr/share/doc/zorvik
man_page=$root/usr/share/man/man1/zorvik.1.gz
# Compressed with gzip -9n: no file name and no time stamp in the header
# (bytes 3 to 7 all 0), and the text of the repository's file.
for pair in "$man_page doc/zorvik.1" "$doc/changelog.gz doc/changelog"; do
  read -r packed text <<<"$pair"
  name=${packed#"$root"/}
  if [ ! -f "$packed" ]; then
    fail "no $name in the package"
  elif ! cmp -s <(gzip -dc "$packed") "$source_dir/$text"; then
    fail "$name is not $text, gzipped"
  elif [ "$(od -An -tx1 -j3 -N5 "$packed" | tr -d ' ')" != 0000000000 ]; then
    fail "$name keeps a file name or a time stamp (gzip without -n): $(od -An -tx1 -N10 "$packed")"
  fi
done
[ ! -e "$root/usr/share/man/man1/zorvik.1" ] || fail "an uncompressed usr/share/man/man1/zorvik.1 too"
# The lintian overrides, which only the .deb carries (cmake --install leaves
# them out).
cmp -s "$root/usr/share/lintian/overrides/zorvik" "$source_dir/doc/lintian-overrides" ||
  fail "usr/share/lintian/overrides/zorvik is missing or not doc/lintian-overrides"
# The manual page opens from its gzipped form.
manual=$(MANWIDTH=80 man -l "$man_page" 2>"$scratch/man.err")
status=$?
[ $status -eq 0 ] || fail "man -l usr/share/man/man1/zorvik.1.gz: status $status: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -l usr/share/man/man1/zorvik.1.gz warns: $(cat "$scratch/man.err")"
grep -q 'zorvik - count the lines of a text file that contain a word' <<<"$manual" ||
  fail "man -l usr/share/man/man1/zorvik.1.gz shows no NAME line: $(head -c 300 <<<"$manual")"
# The changelog names the version the package has.
changelog_version=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | dpkg-parsechangelog -l - -S Version 2>&1)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "changelog.gz is of version '$changelog_version', the package '$(dpkg-deb -f "$deb" Version)'"
# The copyright file in the machine-readable format (DEP-5), with the
# licence of LICENSE.
copyright=$doc/copyright
if [ ! -f "$copyright" ]; then
  fail "no usr/share/doc/zorvik/copyright in the package"
else
  [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright does not start with the DEP-5 Format line: '$(head -n 1 "$copyright")'"
  grep -qx 'Files: \*' "$copyright" || fail "copyright has no 'Files: *' paragraph"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
    fail "copyright does not name the holder of LICENSE"
  grep -qx 'License: Expat' "$copyright" || fail "copyright does not name the MIT licence (License: Expat)"
  cmp -s <(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
         <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") ||
    fail "the licence text in copyright is not that of LICENSE"
fi
# Nothing that Debian's strip would take out: the tool chain's notes.
[ -z "$(readelf -S -W "$zorvik" | grep -F ' .comment ')" ] || fail "usr/bin/zorvik has a .comment section"
[ "$(dpkg-deb -f "$deb" Package)" = zorvik ] || fail "package name is not zorvik"
# dpkg-shlibdeps fills Depends; without it the package would claim no libc.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: '$depends'"
done
[ $failures -eq 0 ] || exit 1

# lintian: no error and no warning; every tag it has, informational and
# pedantic ones too, goes to the log.
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1
status=$?
lintian_out=$(grep -v '^running with root privileges' "$scratch/lintian")
[ -z "$lintian_out" ] || printf 'lintian --pedantic -I:\n%s\n' "$lintian_out"
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings (status $status)"
grep -q '^[EW]: ' <<<"$lintian_out" && fail "lintian: $(grep '^[EW]: ' <<<"$lintian_out" | tr '\n' ' ')"

# hardening-check: every line yes, but for two it cannot decide here.
# - Stack clash protection: it knows only an older form of the probe loop;
#   g++ 12 probes a frame of a page or more with a loop of sub/or/cmp/jne,
#   which it does not see. "unknown" passes, and the test below looks for
#   itself: the stack pointer never moves by more than a page at once.
# - Control flow integrity: the linker marks a program for IBT and SHSTK
#   only when every object in it is marked, the C library's start files
#   (Scrt1.o, crti.o) included. Where they are not (Debian 12), no program
#   is marked, and "no" passes if the program's own code has the
#   -fcf-protection landing pads (endbr64) that the start files alone lack.
report=$(hardening-check "$zorvik" 2>&1)
echo "$report"
start_files_marked=yes
for start in Scrt1.o crti.o; do
  readelf -n "$("$compiler" -print-file-name="$start")" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' ||
    start_files_marked=no
done
runtime_pads=0
for start in Scrt1.o crti.o crtn.o crtbeginS.o crtendS.o; do
  runtime_pads=$((runtime_pads + $(objdump -d "$("$compiler" -print-file-name="$start")" 2>/dev/null | grep -c endbr64)))
done
program_pads=$(objdump -d "$zorvik" | grep -c endbr64)
checked=0
while IFS= read -r line; do
  [[ $line == ' '*:* ]] || continue
  checked=$((checked + 1))
  item=${line%%:*} item=${item# } verdict=${line#*: }
  case $item:$verdict in
    *:yes*) ;;
    'Stack clash protection:unknown, no -fstack-clash-protection instructions found') ;;
    'Control flow integrity:no, not found!')
      if [ $start_files_marked = yes ]; then
        fail "hardening-check: $item: $verdict"
      elif [ "$program_pads" -le "$runtime_pads" ]; then
        fail "hardening-check: $item: $verdict, and no endbr64 of the program's own ($program_pads, the start files $runtime_pads)"
      fi ;;
    *) fail "hardening-check: $item: $verdict" ;;
  esac
done <<<"$report"
[ $checked -eq 7 ] || fail "hardening-check gave $checked verdicts, want 7"
while read -r step; do
  [ $((step)) -le 4096 ] || fail "usr/bin/zorvik moves the stack pointer by $((step)) bytes at once, unprobed"
done < <(objdump -d --no-show-raw-insn "$zorvik" | sed -n 's/.*\tsub *\$\(0x[0-9a-f]*\),%rsp$/\1/p')
[ $failures -eq 0 ] || exit 1

printf 'apple pie\r\nbanana\r\napple apple\r\n' >"$scratch/a.txt"
mkdir "$scratch/folder"

# Runs with standard output not a terminal: nothing on it, the status, and
# what reaches standard error.
#   name | arguments (| separated) | status | standard error
runs=(
  "counted|$scratch/a.txt|apple|0|"
  "missing file|$scratch/none.txt|apple|1|zorvik: cannot open $scratch/none.txt: No such file or directory"
  "directory|$scratch/folder|apple|1|zorvik: cannot open $scratch/folder: Is a directory"
  "word missing|$scratch/a.txt||2|usage: zorvik FILE WORD"
  "no arguments|||2|usage: zorvik FILE WORD"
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
# Without the control sequences: CSI ones and the cursor save and restore.
plain=$(LC_ALL=C sed 's/\x1b\[[0-9;]*[A-Za-z]//g; s/\x1b[78]//g' "$scratch/screen")
[[ $plain == *'"apple" count: 2'* ]] || fail "on a terminal: no report '\"apple\" count: 2' in: $plain"

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb"): contents, lintian, hardening, dependencies and ${#runs[@]} runs + 1 on a terminal pass"
