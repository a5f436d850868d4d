#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang into build-fuzz/ and runs each on a
# copy of its seed corpus (fuzz/corpus/<name without _fuzz>/) for an equal share of SECONDS.
#   scripts/fuzz.sh SECONDS
# Exits non-zero when a target fails to build or finds a crash, leak, timeout or out-of-memory;
# the reproducer is kept and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
total="${1:?usage: scripts/fuzz.sh SECONDS}"
[[ "$total" =~ ^[0-9]+$ && "$total" -gt 0 ]] || { echo "SECONDS must be a positive integer" >&2; exit 2; }

dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_FUZZ=ON -DZEL_BENCH=OFF -DZEL_SANITIZE= >/dev/null

targets=()
for src in fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in fuzz/"; exit 0; }
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

share=$((total / ${#targets[@]}))
[ "$share" -gt 0 ] || share=1
work="$(mktemp -d "${TMPDIR:-/tmp}/zel-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
artifacts="$dir/artifacts"
mkdir -p "$artifacts"

failed=()
for t in "${targets[@]}"; do
  corpus="$work/$t"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/${t%_fuzz}"
  if [ -d "$seeds" ]; then cp -R "$seeds/." "$corpus/"; fi
  echo "== $t: ${share}s on $(find "$corpus" -type f | wc -l) seeds"
  start=$SECONDS
  set +e
  "$dir/fuzz/$t" "$corpus" -max_total_time="$share" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$t-" >"$work/$t.log" 2>&1
  rc=$?
  set -e
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|invariant broken|SUMMARY' \
    "$work/$t.log" || true
  echo "   exit $rc after $((SECONDS - start))s, corpus now $(find "$corpus" -type f | wc -l) files"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$work/$t.log"
    ls -1 "$artifacts"/"$t"-* 2>/dev/null | sed 's/^/   reproducer: /' || true
    failed+=("$t")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FUZZ FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#targets[@]} target(s) ran clean"
