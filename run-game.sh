#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs it headless on the
# sample run-time root that the build makes; prints the run's log.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR="$BUILD_DIR" ./build.sh
GAME="$BUILD_DIR/runtime/bin/game"
[ -x "$GAME" ] || GAME="$BUILD_DIR/bin/game"
DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
# The sample run logs the sound system's work: the per-user settings (kept
# by the engine in its per-user folder) get sound_log in section [debug]
# unless they say otherwise.
SETUP="$DATA_HOME/fenwold/harbour lights/setup.ini"
if ! grep -qs "sound_log" "$SETUP"; then
  mkdir -p "$(dirname "$SETUP")"
  printf '[debug]\r\nsound_log = yes\r\n' >>"$SETUP"
fi
status=0
"$GAME" || status=$?
LOG=$(ls -t "$DATA_HOME"/*/*/log/game.log 2>/dev/null | head -1 || true)
if [ -n "$LOG" ]; then
  echo "---- $LOG"
  cat "$LOG"
fi
echo "---- game exited with code $status"
exit "$status"
