#!/usr/bin/env bash
# What a person reads of a run's log, for run-game.sh: the story's own lines
# and the errors that the story did not announce. The whole log stays in its
# file.
#   run-summary.sh [--newer-than FILE] LOG STORY_LINES
# With --newer-than, a LOG that was not written after FILE was (an earlier
# run's) is not this run's: nothing of it is printed, and the exit code is 3.
# LOG is the run's log (its lines "date time  Level    | text", CR LF or LF;
# lines without the bar continue the line before them). STORY_LINES holds
# extended regular expressions, one a line ("#" begins a comment): a log
# text that matches one of them is a line of the story, printed as it
# stands. An Error or SysError line, or a run of them one after another,
# that follows a script line "log():expected refusal: ..." is the refusal
# that line announced (one run of errors for each announcement); any other
# is printed with its level, at most 20 of them, then how many more.
set -uo pipefail
newer_than=""
if [ "${1:-}" = "--newer-than" ] && [ $# -ge 2 ]; then
  newer_than=$2
  shift 2
fi
if [ $# -ne 2 ]; then
  echo "usage: run-summary.sh [--newer-than FILE] LOG STORY_LINES" >&2
  exit 2
fi
log=$1
patterns=$2
if [ ! -r "$log" ]; then
  echo "run-summary: no log at $log" >&2
  exit 1
fi
if [ -n "$newer_than" ] && [ ! "$log" -nt "$newer_than" ]; then
  echo "run-summary: $log is older than this run" >&2
  exit 3
fi
awk -v patterns="$patterns" '
BEGIN {
  count = 0
  while ((getline line < patterns) > 0) {
    sub(/\r$/, "", line)
    if (line ~ /^[[:space:]]*(#|$)/) continue
    story[count++] = line
  }
  close(patterns)
  announced = 0; inErrors = 0; expected = 0; shown = 0; more = 0; provoked = 0
  limit = 20
}
{
  sub(/\r$/, "")
  bar = index($0, "| ")
  # A line without the bar belongs to the message above it.
  if (bar == 0) next
  head = substr($0, 1, bar - 1)
  text = substr($0, bar + 2)
  sub(/ +$/, "", head)
  level = head
  sub(/.* /, "", level)
  if (level == "Error" || level == "SysError") {
    if (!inErrors) {
      inErrors = 1
      expected = announced > 0
      if (expected) announced--
    }
    if (expected) {
      provoked++
    } else if (shown < limit) {
      errors[shown++] = level " | " text
    } else {
      more++
    }
    next
  }
  inErrors = 0
  if (text ~ /^log\(\):expected refusal: /) announced++
  for (i = 0; i < count; i++) {
    if (text ~ story[i]) {
      lines[storyCount++] = text
      break
    }
  }
}
END {
  print "run-game: the story:"
  for (i = 0; i < storyCount; i++) print "  " lines[i]
  if (shown == 0) {
    printf "run-game: no error but the refusals the story provokes on purpose (%d lines)\n", provoked
  } else {
    printf "run-game: errors that no expected refusal announces (%d provoked on purpose are left out):\n", provoked
    for (i = 0; i < shown; i++) print "  " errors[i]
    if (more > 0) printf "  ... and %d more in the log\n", more
  }
}' "$log"
