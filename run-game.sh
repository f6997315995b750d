#!/usr/bin/env bash
# Installs what is needed, builds the engine, the content tools and the
# sample run-time root (no test or benchmark program), runs the engine headless
# on that root and prints the run's log.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! ninja -C "$BUILD_DIR" game sample_runtime; then
  echo "run-game: the build failed; nothing was run"
  # The content build's failed tool says why in its own words, last.
  if [ -s "$BUILD_DIR/sample-runtime.error" ]; then cat "$BUILD_DIR/sample-runtime.error"; fi
  exit 1
fi
GAME="$BUILD_DIR/runtime/bin/game"
echo "run-game: the build is done; the game starts now on $BUILD_DIR/runtime"
DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
# The sample run logs the sound system's work: the per-user settings (kept
# by the engine in its per-user folder) get sound_log in section [debug]
# unless they say otherwise.
SETUP="$DATA_HOME/fenwold/harbour lights/setup.ini"
if ! grep -qs "sound_log" "$SETUP"; then
  mkdir -p "$(dirname "$SETUP")"
  printf '[debug]\r\nsound_log = yes\r\n' >>"$SETUP"
fi
# And a first run shows every effect: settings without a video section get
# the sample's effects profile (soft shadows, water with its reflection,
# bloom, depth of field and the 3D sky).
if ! grep -qs '^\[video\]' "$SETUP"; then
  sed 's/$/\r/' sample/profiles/effects/setup.ini >>"$SETUP"
fi
# Without a display the frames and the sound are written to files instead.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ENGINE_CAPTURE:-}" ]; then
  ENGINE_CAPTURE="$BUILD_DIR/capture"
  case "$ENGINE_CAPTURE" in /*) ;; *) ENGINE_CAPTURE="$PWD/$ENGINE_CAPTURE" ;; esac
  export ENGINE_CAPTURE
  rm -rf "$ENGINE_CAPTURE"
fi
status=0
"$GAME" || status=$?
LOG=$(ls -t "$DATA_HOME"/*/*/log/game.log 2>/dev/null | head -1 || true)
if [ -n "$LOG" ]; then
  echo "---- $LOG"
  cat "$LOG"
fi
if [ -n "${ENGINE_CAPTURE:-}" ] && [ -d "$ENGINE_CAPTURE" ]; then
  echo "---- frames and sound written to $ENGINE_CAPTURE:"
  ls -1 "$ENGINE_CAPTURE" | sed "s|^|$ENGINE_CAPTURE/|"
fi
echo "---- game exited with code $status"
exit "$status"
