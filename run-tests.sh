#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR="$BUILD_DIR" ./build.sh
# Tests never touch the user's own folders.
export XDG_DATA_HOME="$PWD/$BUILD_DIR/test-home/data"
export XDG_RUNTIME_DIR="$PWD/$BUILD_DIR/test-home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
