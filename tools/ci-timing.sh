#!/usr/bin/env bash
# Times the README's test command (./run-tests.sh) as CI runs it on a
# two-core machine: in a fresh clone of COMMIT pinned to two cores, first with
# an empty compiler cache, then in a second clone in another folder with the
# cache the first run filled. Prints the wall and processor time of each run,
# with its set-up, build and tests apart.
#
#   tools/ci-timing.sh [COMMIT]          (default HEAD)
#
# CI_TIMING_DIR names the work folder (default: a new one under /tmp; it is
# kept, with each run's log); CI_TIMING_CPUS the cores (default 0,1).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
work=${CI_TIMING_DIR:-$(mktemp -d /tmp/ci-timing.XXXXXX)}
cpus=${CI_TIMING_CPUS:-0,1}
mkdir -p "$work"
export CCACHE_DIR="$work/ccache"
rm -rf "$CCACHE_DIR"
mkdir -p "$CCACHE_DIR"
export CI=true

summary=()
timed_run() {
  local name=$1 folder=$2 log="$work/$1.log" status=0
  rm -rf "$folder"
  git clone -q "$repo" "$folder"
  git -C "$folder" checkout -q "$commit"
  if command -v ccache >/dev/null; then ccache -z >/dev/null; fi
  echo "ci-timing: $name: ./run-tests.sh in $folder on cores $cpus (log: $log)"
  (cd "$folder"
   TIMEFORMAT="run-tests: all took %0R s wall, %0U s user, %0S s system"
   time taskset -c "$cpus" ./run-tests.sh </dev/null) >"$log" 2>&1 || status=$?
  grep '^run-tests: ' "$log" | sed "s/^run-tests:/  $name:/" || true
  grep -E 'tests passed|tests failed out of' "$log" | sed "s/^/  $name: /" || true
  if command -v ccache >/dev/null; then
    ccache -s | grep -E '^ *(Hits|Misses):' | sed "s/^ */  $name: ccache /" || true
  fi
  local whole
  whole=$(sed -n 's/^run-tests: all took //p' "$log")
  summary+=("$name: ${whole:-no timing} (exit $status)")
  return 0
}

timed_run empty-cache "$work/clone-a"
timed_run filled-cache "$work/clone-b"
echo "ci-timing: commit $commit on cores $cpus"
for line in "${summary[@]}"; do echo "  $line"; done
