#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UBSan
# into $BUILD_DIR (build-asan/, apart from the optimised build/) and runs every
# test there; the first error a sanitizer finds fails the test. Each phase
# ends with a line of its wall and processor time.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build-asan}
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR="$PWD/$BUILD_DIR" ;;
esac

# The processor time of every finished child so far, user and system, in
# seconds, into the variables named $1 and $2. "times" must run in this shell
# itself (a subshell would report its own children), so it writes to a file;
# its second line is the children's.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  times >"$times_file"
  read -r "$1" "$2" < <(awk 'NR == 2 {
    n = split($0, t, " ")
    for (i = 1; i <= n; i++) { split(t[i], p, /[ms]/); s[i] = p[1] * 60 + p[2] }
    printf "%.1f %.1f\n", s[1], s[2] }' "$times_file")
}
phase_begin() {
  phase_wall=$(date +%s.%N)
  children_cpu phase_user phase_sys
}
phase_end() {
  local wall user sys
  wall=$(date +%s.%N)
  children_cpu user sys
  awk -v name="$1" -v w0="$phase_wall" -v w1="$wall" -v u0="$phase_user" -v u1="$user" \
      -v s0="$phase_sys" -v s1="$sys" 'BEGIN {
    printf "run-tests: %s took %.0f s wall, %.0f s user, %.0f s system\n", name, w1 - w0, u1 - u0, s1 - s0 }'
}

phase_begin
./setup.sh
phase_end "set-up"

# build.sh configures without naming the option, so the cached ON stays;
# the generator and build type must match the ones build.sh passes.
phase_begin
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON >/dev/null
BUILD_DIR="$BUILD_DIR" ./build.sh
phase_end "build"

# Ours first, so options already in the environment can override them.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks inside the GL driver's and SDL's libraries, named in the file, are
# not ours to mend.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_gl.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Tests never touch the user's own folders.
export XDG_DATA_HOME="$BUILD_DIR/test-home/data"
export XDG_RUNTIME_DIR="$BUILD_DIR/test-home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
phase_begin
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" || status=$?
phase_end "tests"
exit "$status"
