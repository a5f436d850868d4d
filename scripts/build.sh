#!/usr/bin/env bash
# Configures and builds into build/ (or build-<mode> for a sanitizer mode).
#   scripts/build.sh            normal build
#   ZEL_SANITIZE=address,undefined scripts/build.sh
#   ZEL_SANITIZE=thread scripts/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
san="${ZEL_SANITIZE:-}"
dir=build
[ -z "$san" ] || dir="build-${san//,/-}"
bench=ON
[ -z "$san" ] || bench=OFF
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE="$san" \
  -DZEL_BENCH="$bench" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir"
