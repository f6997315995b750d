#!/usr/bin/env bash
# Checks that every target's sources can share one translation unit, as the
# build's batches need: each target's sources are compiled together as one
# unit (syntax only) and the errors, name clashes between file-local names of
# different sources, are printed. A batch holds only some of a target's
# sources, so this finds the clashes that a source added later would bring
# into a batch.
#
#   tools/batch-check.sh [TARGET_REGEX]      (default: every target)
#
# Configures its own folder $CHECK_DIR (default build-check/); exits 1 when a
# target has errors or warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
CHECK_DIR=${CHECK_DIR:-build-check}
# The compile commands run in the build folder: paths handed to them are
# absolute.
case "$CHECK_DIR" in
  /*) ;;
  *) CHECK_DIR="$PWD/$CHECK_DIR" ;;
esac
filter=${1:-.}
./setup.sh
cmake -S . -B "$CHECK_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DENGINE_CCACHE=OFF >/dev/null
# The generated sources some headers read come from the build itself.
ninja -C "$CHECK_DIR" default_config_block builtin_rules_blocks script_defaults >/dev/null
out="$CHECK_DIR/batch-check"
rm -rf "$out"
mkdir -p "$out"
python3 - "$CHECK_DIR/compile_commands.json" "$out" "$filter" <<'PY' >"$out/commands.txt"
import json, re, sys, shlex
commands, out, pattern = sys.argv[1:4]
targets = {}
for entry in json.load(open(commands)):
    path = entry["file"]
    if "/batches/" not in path:
        continue
    target = re.sub(r"_[0-9a-f]{10}\.cpp$", "", path.rsplit("/", 1)[1])
    if not re.search(pattern, target):
        continue
    command = re.sub(r" -MD -MT \S+ -MF \S+", "", entry["command"])
    command = re.sub(r" -o \S+", "", command).replace(" -c " + path, " ")
    unit = targets.setdefault(target, {"command": command, "dir": entry["directory"], "lines": []})
    unit["lines"] += [l for l in open(path) if l.startswith("#include")]
for target, unit in sorted(targets.items()):
    source = f"{out}/{target}.cpp"
    with open(source, "w") as f:
        f.writelines(sorted(unit["lines"]))
    print(f"cd {shlex.quote(unit['dir'])} && {unit['command']} -fsyntax-only -fmax-errors=0 "
          f"-c {shlex.quote(source)} > {shlex.quote(out + '/' + target + '.log')} 2>&1 || true")
PY
xargs -P "$(nproc)" -I{} sh -c '{}' <"$out/commands.txt"
status=0
for log in "$out"/*.log; do
  errors=$(grep -c 'error:' "$log" || true)
  warnings=$(grep -c 'warning:' "$log" || true)
  if [ "$errors" != 0 ] || [ "$warnings" != 0 ]; then
    echo "batch-check: $(basename "$log" .log): $errors errors, $warnings warnings (see $log)"
    status=1
  fi
done
[ "$status" = 0 ] && echo "batch-check: every target's sources compile as one unit"
exit "$status"
