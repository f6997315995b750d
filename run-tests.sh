#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UBSan
# into $BUILD_DIR (build-asan/, apart from the optimised build/) and runs every
# test there; the first error a sanitizer finds fails the test.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build-asan}
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR="$PWD/$BUILD_DIR" ;;
esac
# build.sh configures without naming the option, so the cached ON stays;
# the generator and build type must match the ones build.sh passes.
./setup.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON >/dev/null
BUILD_DIR="$BUILD_DIR" ./build.sh
# Ours first, so options already in the environment can override them.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Tests never touch the user's own folders.
export XDG_DATA_HOME="$BUILD_DIR/test-home/data"
export XDG_RUNTIME_DIR="$BUILD_DIR/test-home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
