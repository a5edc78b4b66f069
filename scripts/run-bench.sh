#!/usr/bin/env bash
# Runs every benchmark binary of the build and prints one table of all their
# figures: "figure | ours | reference | ratio | must | goal | holds", then the
# machine it ran on.
#
# Each benchmark measures its reference in the same run and reports counters:
# one or more ratios (a counter named "ratio", "<what>_ratio" or
# "ratio_<what>") and, where it has them, the two measured values as a pair
# "<who>_<unit>" with the same unit, e.g. ours_ms and curl_ms, engine_MiBps and
# openssl_MiBps. The reference of a pair is the member named after one of the
# reference words below; a ratio belongs to the pair whose unit starts with
# the ratio's qualifier ("cpu_ratio" to the *_cpu_ms pair), a plain "ratio" to
# the pair with the simplest unit. A value without a reference beside it
# ("ours_<unit>" alone) is a figure of its own, listed without a ratio.
#
# Every ratio printed is ours over the reference, so lower is better on every
# row: where a pair is known the ratio is worked out here from its two values
# (a time, CPU time or memory: ours / reference; a speed, a unit ending in
# "ps": reference / ours, the time per byte); a ratio without a pair is the
# benchmark's own, which is then a time ratio itself. Pairs that no ratio
# claims get one the same way.
#
# The must and goal of a figure come from bench/goals.tsv (upper bounds on the
# ratio, or on our own value where there is no reference); "holds" says
# whether the must holds in this run.
set -uo pipefail
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
GOALS=${KAVEX_BENCH_GOALS:-$HERE/../bench/goals.tsv}
REFERENCE_WORDS='plain direct openssl curl snprintf reference'

if ! command -v jq >/dev/null; then
  echo "run-bench: jq is missing (make deps installs it)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
found=0
# KAVEX_BENCH_ONLY="bench_page bench_startup" runs only the binaries named.
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  if [ -n "${KAVEX_BENCH_ONLY:-}" ] && ! printf ' %s ' "$KAVEX_BENCH_ONLY" | grep -q " $(basename "$b") "; then
    continue
  fi
  found=1
  name=$(basename "$b")
  echo "run-bench: $name" >&2
  # The results go to a file of their own: what the programs a desktop
  # benchmark starts print (a D-Bus session's services) stays out of them.
  if ! "$b" --benchmark_out="$work/$name.json" --benchmark_out_format=json >"$work/$name.log" 2>&1; then
    echo "run-bench: $name failed:" >&2
    cat "$work/$name.log" >&2
    status=1
  fi
done
if [ $found -eq 0 ]; then
  echo "run-bench: no benchmark binaries under $BUILD/bench" >&2
  exit 1
fi

# One tab-separated row per figure; notes (labels, errors) start with "#".
rows() {
  local file=$1 binary
  binary=$(basename "$file" .json)
  jq -r --arg binary "$binary" --arg words "$REFERENCE_WORDS" '
    # Ours over the reference of a pair, in the direction where lower is
    # better: a speed (per second) turns into the time per unit of work.
    def lower: if (.unit | test("ps$")) then
                 (if .ours.value > 0 then .ref.value / .ours.value else 0 end)
               else
                 (if .ref.value > 0 then .ours.value / .ref.value else 0 end)
               end;
    def fmt: if type == "number" then
               (if . >= 100 then (. * 10 | round / 10) else (. * 1000 | round / 1000) end | tostring)
             else tostring end;
    def standard: ["name","family_index","per_family_instance_index","run_name","run_type",
                   "repetitions","repetition_index","threads","iterations","real_time","cpu_time",
                   "time_unit","label","error_occurred","error_message","aggregate_name",
                   "aggregate_unit","bytes_per_second","items_per_second"];
    ($words | split(" ")) as $refs
    | (.benchmarks // [])[]
    | select((.run_type // "iteration") == "iteration")
    | . as $b
    | ($binary + " " + ($b.name | sub("/iterations:[0-9]+$"; ""))) as $figure
    | if ($b.error_occurred // false) then
        "#\($figure): error: \($b.error_message // "unknown")"
      else
        ([$b | to_entries[] | select((.key as $k | standard | index([$k])) | not)
             | select(.value | type == "number")]) as $counters
        | ([$counters[] | select(.key | test("(^|_)ratio(_|$)"))]) as $ratios
        | ([$counters[] | select(.key | test("(^|_)ratio(_|$)") | not)
             | {who: (.key | split("_")[0]), unit: (.key | split("_")[1:] | join("_")), value}
             | select(.unit != "")]) as $parts
        | ([$parts | group_by(.unit)[] | select(length == 2)
             | (map(select(.who as $w | $refs | index([$w])))) as $ref
             | (map(select(.who as $w | $refs | index([$w]) | not))) as $ours
             | select(($ref | length) == 1 and ($ours | length) == 1)
             | {unit: .[0].unit, ours: $ours[0], ref: $ref[0]}]) as $pairs
        | ([$parts | group_by(.unit)[] | select(length == 1) | .[0]
             | select(.who as $w | $refs | index([$w]) | not)]) as $alone
        | ([$ratios[] | . as $r
             | ($r.key | sub("(^|_)ratio(_|$)"; "") ) as $q
             | ([$pairs[] | select(if $q == "" then (.unit | contains("_") | not)
                                   else (.unit | startswith($q + "_")) end)] | first) as $p
             | {figure: ($figure + (if $q == "" then "" else " (" + $q + ")" end)),
                ours: (if $p then ($p.ours.value | fmt) + " " + $p.unit else "-" end),
                ref: (if $p then ($p.ref.value | fmt) + " " + $p.unit + " (" + $p.ref.who + ")" else "-" end),
                ratio: (if $p then ($p | lower) else $r.value end | fmt),
                value: (if $p then $p.ours.value else "" end), unit: ($p.unit // null)}]) as $claimed
        | ($claimed[] | [.figure, .ours, .ref, .ratio, (.value | tostring)] | @tsv),
          ($pairs[] | select(.unit as $u | [$claimed[].unit] | index([$u]) | not)
             | [$figure + " (" + .unit + ")", (.ours.value | fmt) + " " + .unit,
                (.ref.value | fmt) + " " + .unit + " (" + .ref.who + ")", (lower | fmt),
                (.ours.value | tostring)] | @tsv),
          ($alone[] | [$figure + " (" + .unit + ")", (.value | fmt) + " " + .unit, "-", "-",
                       (.value | tostring)] | @tsv),
          (if ($b.label // "") != "" then "#\($figure): \($b.label)" else empty end)
      end
  ' "$file"
}

table="$work/table.tsv"
printf 'figure\tours\treference\tratio\t\n' >"$table"
for f in "$work"/*.json; do
  [ -s "$f" ] || continue
  if ! rows "$f" >>"$table"; then
    echo "#$(basename "$f" .json): output is not benchmark JSON" >>"$table"
    status=1
  fi
done
# A benchmark that gave up (SkipWithError) still exits with 0.
if grep -q '^#.*: error: ' "$table"; then
  status=1
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "ratio = ours / reference, both measured in the same run; lower is better on every row"
echo "(a time, CPU time or memory over the reference's; a speed as the reference's over ours)."
echo "must, goal: upper bounds on the ratio, or on our own figure where a row has no reference;"
echo "holds: goal when the goal holds, must when only the must does, NO when the must fails."
echo
awk -F'\t' '
  FNR == NR {
    if ($0 ~ /^#/ || NF < 4) next
    on[$1] = $2; must[$1] = $3; goal[$1] = $4
    next
  }
  /^#/ { notes[++n] = substr($0, 2); next }
  {
    rows++
    figure = $1
    cell[rows, 1] = $1; cell[rows, 2] = $2; cell[rows, 3] = $3; cell[rows, 4] = $4
    if (rows == 1) {
      cell[rows, 5] = "must"; cell[rows, 6] = "goal"; cell[rows, 7] = "holds"
    } else if (figure in must) {
      cell[rows, 5] = "<= " must[figure]; cell[rows, 6] = "<= " goal[figure]
      value = (on[figure] == "ours") ? $5 : $4
      if (value == "" || value == "-") cell[rows, 7] = "?"
      else if (value + 0 <= must[figure] + 0) cell[rows, 7] = (value + 0 <= goal[figure] + 0) ? "goal" : "must"
      else cell[rows, 7] = "NO"
    } else {
      cell[rows, 5] = "-"; cell[rows, 6] = "-"; cell[rows, 7] = ""
    }
    for (i = 1; i <= 7; i++) if (length(cell[rows, i]) > width[i]) width[i] = length(cell[rows, i])
  }
  END {
    for (r = 1; r <= rows; r++) {
      line = ""
      for (i = 1; i <= 7; i++) {
        line = line sprintf("%-" width[i] "s", cell[r, i]) (i < 7 ? " | " : "")
      }
      sub(/ +$/, "", line)
      print line
      if (r == 1) {
        rule = ""
        for (i = 1; i <= 7; i++) {
          rule = rule sprintf("%" width[i] "s", "") (i < 7 ? "-+-" : "")
        }
        gsub(/ /, "-", rule)
        print rule
      }
    }
    if (n > 0) print ""
    for (k = 1; k <= n; k++) print "note: " notes[k]
  }' "$GOALS" "$table"

# The machine, and how busy it was: other work on it slows both sides of a
# ratio, but not always alike.
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
system=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}")
echo
echo "machine: ${cpu:-unknown processor}, $(nproc) cores, $memory; ${system:-unknown system}, Linux $(uname -r)"
echo "load average (1, 5, 15 min): $load_before at the start, $load_after at the end"
exit $status
