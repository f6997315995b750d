#!/usr/bin/env bash
# Runs a test program of a sanitizer build, passes on what it printed and
# its status, and runs it once more in one case only: every test passed,
# no sanitizer reported an error, and the end-of-process leak check crashed
# inside the checker itself ("Tracer caught signal ..." and "LeakSanitizer
# has encountered a fatal error", the checker's known failure when a
# library's thread ends while it stops the threads to scan them). A leak, a
# failed test or any other error is passed on as it came.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
if [ "$status" -ne 0 ] &&
   grep -q '^Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   grep -q '^\[  PASSED  \]' "$out" &&
   ! grep -q '^\[  FAILED  \]' "$out" &&
   ! grep -q 'ERROR: [A-Za-z]*Sanitizer' "$out" &&
   ! grep -q 'runtime error:' "$out"; then
  echo "run_test_program: the leak checker crashed after every test had passed; running the program once more"
  "$@"
  status=$?
fi
exit "$status"
