#!/usr/bin/env bash
# zorvik in tmux, in a window too small for its progress text and with a
# name longer than a window holds: the grid scrolls on every update, and
# tmux, which keeps in its history every row scrolled off the top of the
# screen or of a scrolling region, must be left with at most a screenful of
# rows there. At the end the window shows the report and the status is 0.
#   tmux_scrollback_test.sh PROGRAM TMUX
set -euo pipefail
program=$1
tmux_program=$2
work=$(mktemp -d)
socket=zorvik-scrollback-$$
run_tmux() { "$tmux_program" -L "$socket" -f /dev/null "$@"; }
cleanup() {
  run_tmux kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

failures=0
# check NAME COLUMNS ROWS FILE LINES: runs the program on FILE (LINES lines,
# every other one holding the word) in a window of that size.
check() {
  local name=$1 columns=$2 rows=$3 file=$4 lines=$5
  awk -v lines="$lines" 'BEGIN { for (i = 0; i < lines; i++) print (i % 2 == 0 ? "apple pie" : "banana") }' >"$file"
  printf '%s\n' "$file" >name.txt
  run_tmux new-session -d -s "$name" -x "$columns" -y "$rows" \
    "'$program' \"\$(cat name.txt)\" apple; echo \"status \$?\"; exec sleep 600"
  # Waits for the run's end, as the screen shows it (60 s at most: a safety
  # net, not a pace).
  local screen="" waited=0
  until grep -q '^status ' <<<"$screen"; do
    if [ "$waited" -ge 600 ]; then
      echo "FAIL: $name: the run did not end; the window shows:" >&2
      printf '%s\n' "$screen" >&2
      failures=$((failures + 1))
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
    screen=$(run_tmux capture-pane -p -t "$name")
  done
  local history
  history=$(run_tmux display-message -p -t "$name" '#{history_size}')
  if [ "$history" -gt "$rows" ]; then
    echo "FAIL: $name: $history rows in tmux's history, more than the window's $rows" >&2
    failures=$((failures + 1))
  fi
  if ! grep -q "^\"apple\" count: $((lines / 2))\$" <<<"$screen" || ! grep -q '^status 0$' <<<"$screen"; then
    echo "FAIL: $name: no report, or a status other than 0, at the end; the window shows:" >&2
    printf '%s\n' "$screen" >&2
    failures=$((failures + 1))
  fi
  echo "$name: $history rows in the history"
}

check small-window 30 5 big.txt 3000
# A path of 3,027 bytes: twelve folders of 250 letters and a file.
path=""
for level in $(seq 1 12); do path+="$(printf 'f%.0s' $(seq 1 249))$((level % 10))/"; done
mkdir -p "$path"
check long-name 80 24 "${path}notes-files.txt" 300
[ "$failures" -eq 0 ] || exit 1
echo "tmux kept the scrollback clean"
