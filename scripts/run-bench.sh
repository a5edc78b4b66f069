#!/usr/bin/env bash
# Runs every benchmark binary of the build and prints one table of all their
# figures: "figure | ours | reference | ratio".
#
# Each benchmark measures its reference in the same run and reports counters:
# one or more ratios (a counter named "ratio", "<what>_ratio" or
# "ratio_<what>") and, where it has them, the two measured values as a pair
# "<who>_<unit>" with the same unit, e.g. ours_ms and curl_ms, engine_MiBps and
# openssl_MiBps. The reference of a pair is the member named after one of the
# reference words below; a ratio belongs to the pair whose unit starts with
# the ratio's qualifier ("cpu_ratio" to the *_cpu_ms pair), a plain "ratio" to
# the pair with the simplest unit. The direction of a ratio is the
# benchmark's own (its source says whether lower or higher is better).
# Pairs that no ratio claims are listed with "-" as their ratio.
set -uo pipefail
BUILD=${1:-build}
REFERENCE_WORDS='plain direct openssl curl snprintf reference'

if ! command -v jq >/dev/null; then
  echo "run-bench: jq is missing (make deps installs it)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  echo "run-bench: $name" >&2
  if ! "$b" --benchmark_format=json >"$work/$name.json" 2>"$work/$name.log"; then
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
        | ([$ratios[] | . as $r
             | ($r.key | sub("(^|_)ratio(_|$)"; "") ) as $q
             | ([$pairs[] | select(if $q == "" then (.unit | contains("_") | not)
                                   else (.unit | startswith($q + "_")) end)] | first) as $p
             | {figure: ($figure + (if $q == "" then "" else " (" + $q + ")" end)),
                ours: (if $p then ($p.ours.value | fmt) + " " + $p.unit else "-" end),
                ref: (if $p then ($p.ref.value | fmt) + " " + $p.unit + " (" + $p.ref.who + ")" else "-" end),
                ratio: ($r.value | fmt), unit: ($p.unit // null)}]) as $claimed
        | ($claimed[] | [.figure, .ours, .ref, .ratio] | @tsv),
          ($pairs[] | select(.unit as $u | [$claimed[].unit] | index([$u]) | not)
             | [$figure + " (" + .unit + ")", (.ours.value | fmt) + " " + .unit,
                (.ref.value | fmt) + " " + .unit + " (" + .ref.who + ")", "-"] | @tsv),
          (if ($b.label // "") != "" then "#\($figure): \($b.label)" else empty end)
      end
  ' "$file"
}

table="$work/table.tsv"
printf 'figure\tours\treference\tratio\n' >"$table"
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
awk -F'\t' '
  /^#/ { notes[++n] = substr($0, 2); next }
  {
    rows++
    for (i = 1; i <= 4; i++) {
      cell[rows, i] = $i
      if (length($i) > width[i]) width[i] = length($i)
    }
  }
  END {
    for (r = 1; r <= rows; r++) {
      line = ""
      for (i = 1; i <= 4; i++) {
        line = line sprintf("%-" width[i] "s", cell[r, i]) (i < 4 ? " | " : "")
      }
      print line
      if (r == 1) {
        rule = ""
        for (i = 1; i <= 4; i++) {
          rule = rule sprintf("%" width[i] "s", "") (i < 4 ? "-+-" : "")
        }
        gsub(/ /, "-", rule)
        print rule
      }
    }
    if (n > 0) print ""
    for (k = 1; k <= n; k++) print "note: " notes[k]
  }' "$table"
exit $status
