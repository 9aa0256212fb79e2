#!/usr/bin/env bash
# Runs every test CTest knows in BUILD_DIR, then every fuzz target in
# FUZZ_DIR for SECONDS each, and ends with one line: "N passed, N failed".
# Fails when anything failed or no test ran.
set -u
build=$1
fuzz=$2
seconds=${3:-30}
jobs=${4:-$(nproc)}
top=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

(cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs") 2>&1 | tee "$log"
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
  passed=$((total - failed - skipped))
else
  # No tests at all, or CTest could not run them.
  passed=0 failed=1 skipped=0
fi

"$top/scripts/run-fuzzers.sh" "$fuzz" "$seconds" 2>&1 | tee "$log"
passed=$((passed + $(grep -c '^fuzz .*: passed$' "$log" || true)))
failed=$((failed + $(grep -c '^fuzz .*: FAILED$' "$log" || true)))

[ "$skipped" -eq 0 ] || echo "($skipped skipped: see above why)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
