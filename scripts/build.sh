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
launcher=()
if command -v ccache >/dev/null; then
  # Worktrees and clean clones of the same sources share compiled objects.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE="$san" \
  -DZEL_BENCH="$bench" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir"
