#!/usr/bin/env bash
# Builds the benchmarks (bench/*_bench.cpp, Release) into build-bench/ and runs each once with a
# few short repetitions, printing the median and spread of every benchmark.
#   scripts/bench.sh            all benchmarks
#   scripts/bench.sh NAME...    only these (e.g. fileload_bench)
#
# Benchmarks are reported, not asserted: the script exits 0 whatever the numbers (it fails only
# when a benchmark does not build or does not run).
#
# Goal convention: a benchmark that has a speed goal (usually a ratio against a peer measured in
# the same run) reports a user counter named goal_met, 1 when the goal is met and 0 when it is
# missed, next to the counters that show the measured figure (e.g. ratio). For every benchmark
# whose goal_met is 0 in its median row (or in its only row without repetitions) this script
# prints a line "GOAL MISSED: <executable> <benchmark> <counters>".
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
repetitions="${ZEL_BENCH_REPETITIONS:-3}"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_FUZZ=OFF \
  -DZEL_SANITIZE= >/dev/null

names=()
if [ "$#" -gt 0 ]; then
  names=("$@")
else
  for src in bench/*_bench.cpp; do
    [ -e "$src" ] || continue
    names+=("$(basename "$src" .cpp)")
  done
fi
[ "${#names[@]}" -gt 0 ] || { echo "no benchmarks in bench/"; exit 0; }
cmake --build "$dir" -j"$(nproc)" --target "${names[@]}" >/dev/null

out="$(mktemp -d "${TMPDIR:-/tmp}/zel-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
missed=0
for name in "${names[@]}"; do
  echo "== $name"
  start=$SECONDS
  "$dir/bench/$name" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json 2>/dev/null |
    grep -vE '^(Run on|CPU Caches|  L[0-9]|Load Average|\*\*\*WARNING)' || true
  echo "   ($((SECONDS - start))s)"
  # Goal lines, from the JSON report (Python's standard library only).
  lines="$(python3 - "$name" "$out/$name.json" <<'PY'
import json, sys
name, path = sys.argv[1], sys.argv[2]
try:
    rows = json.load(open(path)).get("benchmarks", [])
except (OSError, ValueError):
    rows = []
skip = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "family_index",
        "per_family_instance_index", "repetitions", "repetition_index", "threads",
        "iterations", "real_time", "cpu_time", "time_unit", "label", "error_occurred",
        "error_message"}
for r in rows:
    decisive = r.get("run_type") == "iteration" or r.get("aggregate_name") == "median"
    if decisive and "goal_met" in r and float(r["goal_met"]) == 0:
        counters = " ".join(f"{k}={r[k]:.4g}" for k in r
                            if k not in skip and isinstance(r[k], (int, float)))
        print(f"GOAL MISSED: {name} {r.get('run_name', r['name'])} {counters}")
PY
)"
  if [ -n "$lines" ]; then
    echo "$lines"
    missed=$((missed + $(printf '%s\n' "$lines" | wc -l)))
  fi
done
# The course page's own figures, in the browser (when the browser tests' packages are there).
if [ "$#" -eq 0 ] && command -v node >/dev/null && [ -d tests/browser/node_modules/playwright-core ]; then
  echo "== course_page_bench"
  cmake --build "$dir" --target course_host >/dev/null
  page="$(node bench/course_page_bench.mjs --host "$dir/host/course_host" || true)"
  echo "$page"
  while read -r line; do
    case "$line" in
      *goal_met=0*) echo "GOAL MISSED: course_page_bench $line"; missed=$((missed + 1)) ;;
    esac
  done <<<"$page"
fi
echo "bench: ${#names[@]} executable(s) run, $missed goal(s) missed"
