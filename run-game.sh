#!/usr/bin/env bash
# Installs what is needed, builds the engine and runs it headless on the
# sample run-time root that the build makes; prints the run's log.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR="$BUILD_DIR" ./build.sh
GAME="$BUILD_DIR/runtime/bin/game"
[ -x "$GAME" ] || GAME="$BUILD_DIR/bin/game"
status=0
"$GAME" || status=$?
DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
LOG=$(ls -t "$DATA_HOME"/*/*/log/game.log 2>/dev/null | head -1 || true)
if [ -n "$LOG" ]; then
  echo "---- $LOG"
  cat "$LOG"
fi
echo "---- game exited with code $status"
exit "$status"
