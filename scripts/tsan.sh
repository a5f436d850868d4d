#!/usr/bin/env bash
# Builds build-tsan under ThreadSanitizer and runs the tests of everything that crosses threads:
# playback, transport and cursor, the periodic timer, the audio devices, the clocks, the
# host loop and the thread services under clsThreads. Exits non-zero when a build or a test
# fails or a race is reported.
#   scripts/tsan.sh            all of them
#   scripts/tsan.sh -R Cursor  extra ctest arguments narrow the run
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-tsan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=thread \
  -DZEL_BENCH=OFF >/dev/null
targets=(platform_tests)
for t in player_tests recorder_tests integration_tests; do
  if cmake --build "$dir" --target help | grep -q "^$t:"; then targets+=("$t"); fi
done
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-suppressions.txt}"
pattern='Playback|Engine|FinishedBlock|ScaledRates|Transport|Layout|Cursor|EndOfStrip|ReleaseAt'
pattern+='|Timer|Audio|Pulse|Clock|MessageLoop|ManualLoop|FdWatch|Threads'
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300 -R "$pattern" "$@"
