#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR for SECONDS each, from its seed corpus
# (tests/fuzz/<name>_corpus), one line each: "fuzz NAME: passed" or
# "fuzz NAME: FAILED". A crash, leak or hang fails the run.
set -eu
build=$1
seconds=${2:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  [ -d "$top/tests/fuzz/${name}_corpus" ] && cp -r "$top/tests/fuzz/${name}_corpus/." "$work/"
  if "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$work" \
       >"$work.log" 2>&1; then
    echo "fuzz $name: passed"
  else
    tail -40 "$work.log"
    echo "fuzz $name: FAILED"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
