#!/usr/bin/env bash
# Plays the game many times at once on a machine whose every core is busy,
# on the default device, and counts the runs that stall: the small case
# (the first scene loaded through game:load from game_start, the game
# camera, two seconds of play, then the end) and the sample's own root.
# A run passes when it ends by itself with exit 0 and its log has no line
# saying the device counts as lost.
#
#   tools/gpu-load-test.sh [BUILD_DIR] [SMALL_RUNS] [SAMPLE_RUNS] [AT_ONCE]
#
# Defaults: build/, 100 runs of the small case, 20 of the sample, 3 at once.
# One busy loop a core runs beside them for the whole test (started and
# stopped here). Each run has its own per-user folder and a time limit
# (GPU_LOAD_LIMIT seconds, default 120); what a failed run left is kept
# under the work folder (GPU_LOAD_DIR, default a new one under /tmp).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
small_runs=${2:-100}
sample_runs=${3:-20}
at_once=${4:-3}
limit=${GPU_LOAD_LIMIT:-120}
work=${GPU_LOAD_DIR:-$(mktemp -d /tmp/gpu-load.XXXXXX)}
mkdir -p "$work"
for tool in respack luac5.1; do
  [ "$tool" = respack ] && [ -x "$build/bin/respack" ] && continue
  command -v "$tool" >/dev/null || { echo "gpu-load-test: $tool is missing"; exit 2; }
done
if [ ! -x "$build/runtime/bin/game" ] || [ ! -d "$build/sample-source" ]; then
  echo "gpu-load-test: build the game and its root first (ninja -C $build game sample_runtime)"
  exit 2
fi

# The small case's root: the sample's content with a start script of its own.
small="$work/small-root"
rm -rf "$small" "$work/small-source"
cp -r "$build/sample-source" "$work/small-source"
rm -f "$work/small-source/.script.compiled/"*.lua
cat >"$work/small.lua" <<'LUA'
function game_start()
  log("small case: start")
  sendEvent("small_load")
end
function small_load()
  log("small case: scene loaded: ", tostring(game:load("game")))
  world.camera = World.Game
  local timer = timersAPI:getGlobal():create("small_quit", 2.0)
  if timer then timer:setEvent(onAction, "small_quit") end
end
function small_quit()
  log("small case: the end")
  world:quitGame()
end
function system_after_device_recreate()
  log("small case: device made again")
end
LUA
luac5.1 -o "$work/small-source/.script.compiled/main.lua" "$work/small.lua" || exit 2
mkdir -p "$small/bin"
cp "$build/runtime/data.txt" "$small/"
cp -r "$build/runtime/bin/assets" "$build/runtime/bin/game" "$small/bin/"
"$build/bin/respack" build "$work/small-source" "$small/bin" \
  --extra-kinds "$repo/sample/source/extra_kinds.txt" >/dev/null || exit 2

busy=()
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

# One run: its number, its root; prints "pass" or why it failed.
one_run() {
  local n=$1 root=$2 home="$work/runs/$1"
  rm -rf "$home"
  mkdir -p "$home/data" "$home/run"
  local status=0
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    timeout -s KILL "$limit" "$root/bin/game" >"$home/stdout" 2>"$home/stderr" || status=$?
  local log="$home/data/fenwold/harbour lights/log/game.log"
  local lost
  lost=$(grep -c 'counts as lost' "$log" 2>/dev/null)
  if [ "$status" -eq 0 ] && [ "${lost:-0}" -eq 0 ]; then
    echo "pass"
    rm -rf "$home"
  elif [ "$status" -eq 137 ]; then
    echo "fail: run $n did not end in $limit s ($home)"
  else
    echo "fail: run $n ended with $status and ${lost:-0} lines 'counts as lost' ($home)"
  fi
}
export -f one_run
export work limit

result=0
play() {
  local name=$1 root=$2 runs=$3 first=$4
  [ "$runs" -gt 0 ] || return 0
  local started out fails
  started=$(date +%s)
  out=$(seq "$first" $((first + runs - 1)) | xargs -P "$at_once" -I{} bash -c "one_run {} '$root'")
  fails=$(printf '%s\n' "$out" | grep -c '^fail' || true)
  printf '%s\n' "$out" | grep '^fail' || true
  echo "gpu-load-test: $name: $((runs - fails)) of $runs runs ended with exit 0 and no lost device ($at_once at once beside $(nproc) busy loops, $(($(date +%s) - started)) s)"
  [ "$fails" -eq 0 ] || result=1
}
play "the small case" "$small" "$small_runs" 1
play "the sample" "$build/runtime" "$sample_runs" $((small_runs + 1))
exit "$result"
