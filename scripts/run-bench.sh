#!/usr/bin/env bash
# Runs every benchmark binary of the build and prints its ratio table.
set -euo pipefail
BUILD=${1:-build}
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
exit $status
