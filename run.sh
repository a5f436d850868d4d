#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
dir=$(scripts/build.sh | tail -n 1)
if [ -x "$dir/host/course_host" ]; then
  exec "$dir/host/course_host" "$@"
fi
echo "Built into $dir. The course host is not part of this build yet."
