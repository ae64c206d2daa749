#!/usr/bin/env bash
# One wine server for a whole run of the tests that use the Windows build's
# prefix: the ctest fixture windows_wine, set up by windows.wine_server_start
# and cleaned up by windows.wine_server_stop.
#
# Left to itself, wine starts a server with the first program run in a prefix
# and ends it once the last one has ended (at once with Debian's wineserver,
# which runs with -p0). A program that comes while the server is ending is
# taken in by a server that refuses to start any process (the launcher gets
# no console, zorvik.exe does not start) and soon takes no new program at
# all (the next tests wait until they are killed). Between parallel tests
# that moment comes whenever none of them has a program running, which a
# loaded machine makes more likely. The first programs of a new server also
# wait for the prefix's boot, and the helpers it starts (services.exe, the
# drivers, explorer.exe for the desktop) keep the descriptors of whatever
# started them: a test's terminal and error pipe, explorer.exe even that
# test's session.
#
# So a keeper, zorvik_wine_keeper.exe, runs from before the first of those
# tests to after the last: the server never ends in between, and the boot and
# the desktop happen here, outside every test.
#
#   wine_server.sh start WINE64 WINESERVER PREFIX KEEPER PID_FILE
#       when no keeper of an earlier start runs: waits until the server that
#       may be ending has ended, runs KEEPER in a session of its own, with none
#       of ctest's descriptors, and returns once it says it is ready (the
#       prefix booted, the desktop open)
#   wine_server.sh stop WINE64 WINESERVER PREFIX KEEPER PID_FILE
#       ends the keeper and returns once the server has ended
set -euo pipefail
action=$1 wine=$2 wineserver=$3 prefix=$4 keeper=$5 pid_file=$6
export WINEPREFIX=$prefix WINEDEBUG=-all

# True while the process is there and no zombie (an orphan's parent here may
# not collect it).
alive() {
  local state
  state=$(sed -n 's/^.*) \(.\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The number of the keeper an earlier start left, when it still runs: only a
# process whose command line names the keeper, since its number may belong to
# another by now.
running_keeper() {
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  alive "$pid" && tr '\0' '\n' <"/proc/$pid/cmdline" | grep -q -F "$(basename "$keeper")" && echo "$pid"
}

case $action in
  start)
    [ -f "$prefix/system.reg" ] || {
      echo "no wine prefix at $prefix; create it once with WINEPREFIX=$prefix $wine wineboot --init" >&2
      exit 1
    }
    if running_keeper >/dev/null; then
      echo "wine server of $prefix running, kept by an earlier start"
      exit 0
    fi
    # A server that is ending would take the keeper in and then start no
    # process for it, so a running one is waited for: in a run of the tests
    # nothing else runs in the prefix, and a server with no keeper is ending.
    if ! timeout 120 "$wineserver" -w; then
      echo "a wine server of $prefix ran on for two minutes: a program outside the tests runs in the prefix" >&2
      exit 1
    fi
    ready=$(mktemp -u)
    mkfifo "$ready"
    trap 'rm -f "$ready"' EXIT
    setsid "$wine" "$keeper" </dev/null >"$ready" 2>/dev/null &
    echo $! >"$pid_file"
    # The read ends at the keeper's line, or empty when it ended without one.
    read -r line <"$ready" || true
    if [ "$line" != ready ]; then
      echo "the keeper did not start in $prefix" >&2
      exit 1
    fi
    echo "wine server of $prefix running, its prefix booted"
    ;;
  stop)
    if pid=$(running_keeper); then
      kill "$pid"
      while alive "$pid"; do sleep 0.05; done
    fi
    rm -f "$pid_file"
    # The server ends once its last program has.
    "$wineserver" -w
    echo "wine server of $prefix ended"
    ;;
  *)
    echo "usage: wine_server.sh start|stop WINE64 WINESERVER PREFIX KEEPER PID_FILE" >&2
    exit 2
    ;;
esac
