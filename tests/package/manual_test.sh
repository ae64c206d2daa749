#!/usr/bin/env bash
# The manual page formats without a single warning: groff GROFF PAGE
set -uo pipefail
groff=$1 page=$2
[ -s "$page" ] || { echo "FAIL: no manual page at $page"; exit 1; }
# -ww turns on every warning; -z formats without printing the result.
messages=$("$groff" -man -ww -z "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$messages" ]; then
  echo "FAIL: groff -man -ww -z $page (status $status):"
  echo "$messages"
  exit 1
fi
echo "manual page formats cleanly"
