#!/usr/bin/env bash
# Installs what is needed, builds the engine, the content tools and the
# sample run-time root (no test or benchmark program), runs the game on that
# root and prints what a person reads of the run: the story's lines, the
# errors the story did not provoke on purpose, how fast each scene drew,
# where the frames, the sound and the log are, and the game's exit code. The whole log stays in its file.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p "$BUILD_DIR"
# The build's own words go to a file: a good build says nothing here, a
# failed one prints them.
BUILD_LOG="$BUILD_DIR/run-game-build.log"
# A file of the run-time root changed since the build wrote it (a package
# damaged by hand): the build makes the root again. A deleted one it finds
# itself.
SUMS="$BUILD_DIR/sample-runtime.sha256"
case "$SUMS" in /*) ;; *) SUMS="$PWD/$SUMS" ;; esac
if [ -f "$SUMS" ] &&
   ! (cd "$BUILD_DIR/runtime" 2>/dev/null && sha256sum --quiet --status -c "$SUMS" 2>/dev/null); then
  rm -f "$BUILD_DIR/sample-runtime.stamp"
fi
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is how many compile jobs the build
# runs at once (on a shared machine, say); otherwise ninja takes every core.
JOBS=()
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  case "$CMAKE_BUILD_PARALLEL_LEVEL" in
    *[!0-9]* | 0)
      echo "run-game: CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs above 0, not '$CMAKE_BUILD_PARALLEL_LEVEL'"
      exit 1 ;;
  esac
  JOBS=(-j "$CMAKE_BUILD_PARALLEL_LEVEL")
fi
if ! { cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       ninja -C "$BUILD_DIR" "${JOBS[@]}" game sample_runtime; } >"$BUILD_LOG" 2>&1; then
  cat "$BUILD_LOG"
  echo "run-game: the build failed; nothing was run (its output is in $BUILD_LOG)"
  # The content build's failed tool says why in its own words, last.
  if [ -s "$BUILD_DIR/sample-runtime.error" ]; then cat "$BUILD_DIR/sample-runtime.error"; fi
  exit 1
fi
GAME="$BUILD_DIR/runtime/bin/game"
if [ ! -x "$GAME" ]; then
  echo "run-game: the build made no $GAME; nothing was run (its output is in $BUILD_LOG)"
  exit 1
fi
echo "run-game: the build is done; the game starts now on $BUILD_DIR/runtime"
DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
USER_FOLDER="$DATA_HOME/fenwold/harbour lights"
# The sample run logs the sound system's work: the per-user settings (kept
# by the engine in its per-user folder) get sound_log in section [debug]
# unless they say otherwise.
SETUP="$USER_FOLDER/setup.ini"
if ! grep -qs "sound_log" "$SETUP"; then
  { mkdir -p "$(dirname "$SETUP")" && printf '[debug]\r\nsound_log = yes\r\n' >>"$SETUP"; } \
    2>/dev/null || true
fi
# And a first run shows every effect: settings without a video section get
# the sample's effects profile (soft shadows, water with its reflection,
# bloom, depth of field and the 3D sky).
if ! grep -qs '^\[video\]' "$SETUP"; then
  { sed 's/$/\r/' sample/profiles/effects/setup.ini >>"$SETUP"; } 2>/dev/null || true
fi
# Without a display the frames and the sound are written to files instead.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ENGINE_CAPTURE:-}" ]; then
  ENGINE_CAPTURE="$BUILD_DIR/capture"
  case "$ENGINE_CAPTURE" in /*) ;; *) ENGINE_CAPTURE="$PWD/$ENGINE_CAPTURE" ;; esac
  export ENGINE_CAPTURE
  rm -rf "$ENGINE_CAPTURE"
fi
# Only a log written after this moment is this run's: an older one is never
# shown as if it were.
STARTED="$BUILD_DIR/run-game.started"
STDERR="$BUILD_DIR/run-game.stderr"
: >"$STARTED"
status=0
"$GAME" 2>"$STDERR" || status=$?
LOG="$USER_FOLDER/log/game.log"
if grep -q '^game: the log cannot be written' "$STDERR"; then
  # The game could not write its log: its lines came on standard error.
  LOG="$STDERR"
fi
if [ ! -f "$LOG" ] ||
   ! tools/run-summary.sh --newer-than "$STARTED" "$LOG" sample/story-lines.txt 2>/dev/null; then
  LOG=""
fi
# What the game itself said on standard error: its "game: " lines, and,
# when its log went to its file, anything else it printed there.
if [ "$LOG" = "$STDERR" ]; then
  grep '^game: ' "$STDERR" || true
else
  grep -v -E '^\s*$' "$STDERR" | head -n 20 || true
fi
if [ -n "${ENGINE_CAPTURE:-}" ] && [ -d "$ENGINE_CAPTURE" ]; then
  frames=$(find "$ENGINE_CAPTURE" -maxdepth 1 -name 'frame_*.png' | sort)
  count=$(printf '%s' "$frames" | grep -c . || true)
  if [ "$count" -gt 0 ]; then
    echo "run-game: $count frames in $ENGINE_CAPTURE ($(basename "$(printf '%s\n' "$frames" | head -n 1)") to $(basename "$(printf '%s\n' "$frames" | tail -n 1)"))"
  fi
  if [ -f "$ENGINE_CAPTURE/sound.wav" ]; then echo "run-game: the sound in $ENGINE_CAPTURE/sound.wav"; fi
fi
if [ -n "$LOG" ]; then grep -a '| Frames of scene \[' "$LOG" | sed 's/\r$//; s/^.*| /run-game: /' || true; fi
if [ "$LOG" = "$STDERR" ]; then
  echo "run-game: the log could not be written in its folder; this run's lines are in $STDERR"
elif [ -n "$LOG" ]; then
  echo "run-game: the whole log is $LOG"
else
  echo "run-game: this run wrote no log"
fi
echo "run-game: the game exited with code $status"
exit "$status"
