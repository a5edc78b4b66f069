#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, ASan and UBSan, then runs
# every target (one per fuzz/fuzz_<name>.cpp) for the given number of seconds
# (first argument, else FUZZ_SECONDS, else 60) on a working copy of its seed
# corpus. Fails when a target does not build, crashes, hangs past the
# per-input time-out, or passes the memory limit; the input that did it is
# kept under <build>/fuzz-artifacts/. The build folder is build-fuzz unless
# FUZZ_BUILD names another.
set -uo pipefail
SECONDS_EACH=${1:-${FUZZ_SECONDS:-60}}
BUILD=${FUZZ_BUILD:-build-fuzz}
# Per input: a parser that needs longer than this is stuck.
TIMEOUT=${FUZZ_TIMEOUT:-10}
RSS_LIMIT=${FUZZ_RSS_MB:-2048}
# Targets that go through files keep them in TMPDIR; on a memory file system
# the program's own fsync calls cost nothing and the fuzzer runs many times
# faster.
if [ -z "${FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then FUZZ_TMPDIR=/dev/shm; fi
export TMPDIR=${FUZZ_TMPDIR:-${TMPDIR:-/tmp}}
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVEX_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null || exit 1

targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
# A target that does not build counts as a failure, not as one to skip.
nice cmake --build "$BUILD" -j "$(nproc)" --target "${targets[@]}" || exit 1

mkdir -p "$BUILD/fuzz-artifacts"
status=0
summary=()
for name in "${targets[@]}"; do
  short=${name#fuzz_}
  work="$BUILD/corpus/$short"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$short" ] && cp -n "fuzz/corpus/$short"/* "$work"/ 2>/dev/null
  echo "== $name for ${SECONDS_EACH}s"
  nice "$BUILD/fuzz/$name" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" \
    -rss_limit_mb="$RSS_LIMIT" -malloc_limit_mb="$RSS_LIMIT" -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-artifacts/$short-" "$work" 2>&1 | tee "$BUILD/fuzz-artifacts/$short.log" |
    grep -E "^(==|INFO: Seed|#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb|.*ERROR|.*SUMMARY|.*Test unit written)"
  code=${PIPESTATUS[0]}
  if [ "$code" -ne 0 ]; then
    status=1
    summary+=("$name: FAILED (exit $code), see $BUILD/fuzz-artifacts/$short.log")
  else
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$BUILD/fuzz-artifacts/$short.log" | grep -o '[0-9]*$')
    summary+=("$name: clean, ${runs:-?} runs in ${SECONDS_EACH}s")
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
