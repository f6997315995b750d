#!/usr/bin/env bash
# Makes the sample run-time root from sample/ (the build runs it; see
# CMakeLists.txt beside it for what each step writes). The new root is made in
# BUILD/runtime.new and replaces BUILD/runtime only when every step has
# succeeded, so a failed step leaves the last good root runnable. The failed
# tool's last output line goes to BUILD/sample-runtime.error and closes this
# script's output.
#   make-runtime.sh SAMPLE_DIR BUILD_DIR
# The tools come from the environment: LUAC, SHADERPACK, CONTENTGEN, RESPACK
# and GAME (the engine program copied into the root). PACKAGES, when set,
# names the packages the build expects (its outputs): respack must write
# those and no other.
set -uo pipefail
SAMPLE=$1
BUILD=$2
STAGE=$BUILD/sample-source
RUNTIME=$BUILD/runtime
NEW=$BUILD/runtime.new
ERROR_FILE=$BUILD/sample-runtime.error
LEVEL=$STAGE/.texture/en/game/level1

rm -f "$ERROR_FILE"
rm -rf "$STAGE" "$NEW"
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# Runs one step, passing its output on; a failure ends the script with the
# step's last line of output as the last line printed.
step() {
  local status=0
  "$@" >"$output" 2>&1 || status=$?
  cat "$output"
  if [ "$status" -ne 0 ]; then
    local last
    last=$(grep -v '^[[:space:]]*$' "$output" | tail -n 1)
    [ -n "$last" ] || last="$(basename "$1") ended with status $status and printed nothing"
    printf '%s\n' "$last" >"$ERROR_FILE"
    echo "sample: '$(basename "$1") ${2:-}' failed; the last good run-time root is kept in $RUNTIME" >&2
    echo "$last" >&2
    exit 1
  fi
}

cg() { step "$CONTENTGEN" "$@"; }

step cp -r "$SAMPLE/source" "$STAGE"
while IFS= read -r script; do
  mkdir -p "$(dirname "$STAGE/.script.compiled/$script")"
  step "$LUAC" -o "$STAGE/.script.compiled/$script" "$SAMPLE/scripts/$script"
done < <(cd "$SAMPLE/scripts" && find . -name '*.lua' | sed 's|^\./||' | sort)
step "$SHADERPACK" "$SAMPLE/shaders/shaders.txt" "$STAGE/.shared/shaders_0050.sbin"

cg dds "$LEVEL/sample_checker.dds" --size 64 --format dxt1 --pattern checker --cell 8
# The materials: the crates' boards (two tones of wood, their seams and
# grain), the yard's cobbled sand, the painted door the "2d" view looks at, the
# menu's buttons and backdrop, and the plain cards the interface draws its
# words on (a dark band under the subtitles and prompts, the name field,
# the closing card).
cg dds "$LEVEL/sample_wood.dds" --size 64 --format a8r8g8b8 --pattern planks --cell 8 \
  --colors b07a42,8a5a30
cg dds "$LEVEL/sample_sand.dds" --size 64 --format a8r8g8b8 --pattern stone --cell 8 \
  --colors d2bc8e,8c8070
cg dds "$LEVEL/sample_door_view.dds" --size 128 --format a8r8g8b8 --pattern planks --cell 16 \
  --colors 3c6478,2c4c5c
cg dds "$LEVEL/sample_button.dds" --size 64 --format a8r8g8b8 --pattern gradient \
  --colors f4ead2,d8c8a0
cg dds "$LEVEL/menu_background.dds" --size 64 --format a8r8g8b8 --pattern gradient \
  --colors 0c1428,1a3444
cg dds "$LEVEL/sample_band.dds" --size 16 --format a8r8g8b8 --pattern gradient \
  --colors 0c1018e8,0c1018e8
cg dds "$LEVEL/sample_field.dds" --size 16 --format a8r8g8b8 --pattern gradient \
  --colors f6f2e8,f6f2e8
cg dds "$LEVEL/sample_card.dds" --size 16 --format a8r8g8b8 --pattern gradient \
  --colors 080a10,080a10
cg dds "$LEVEL/sample_sky.dds" --size 32 --format a8r8g8b8 --cube --pattern gradient \
  --colors ffffff,4070c0
cg jpg "$LEVEL/sample_glass.jpg" --size 64x32 --pattern gradient --colors 3060c0,f0f0ff
# The rain's drops and splashes: "p_liquid_splat" holds four frames side by
# side (the rain set-up's frames across), each one thin pale streak that
# tapers at both ends; "p_spark_tail" a soft ring, clear inside and at the
# quad's edges, that a splash widens and fades.
cg dds "$LEVEL/p_liquid_splat.dds" --size 32 --format a8r8g8b8 --pattern gradient \
  --colors e0ecff,e0ecff --alpha streaks --cell 8
cg dds "$LEVEL/p_spark_tail.dds" --size 32 --format a8r8g8b8 --pattern gradient \
  --colors ffffff,ffffff --alpha ring
# The ground's one colour, the water's colour map, and the 3D sky dome's layers (the clear sky, the
# clouds over it, the rain sky and the fog): the dome shows them when
# support_3d_sky is on. Every picture that a surface repeats is a wave or
# a checker, whose copies side by side meet without a seam (a gradient's
# two edges would show as a line where the texture wraps).
cg dds "$LEVEL/sample_ground.dds" --size 16 --format a8r8g8b8 --pattern gradient \
  --colors 908878,908878
cg dds "$LEVEL/sample_water.dds" --size 32 --format a8r8g8b8 --pattern wave \
  --colors 2060a0,103050
# The water programs' maps: "water20_normal", a normal map (blue up) whose
# tilt turns across it and back, and "water20_wave", the waves' brightness
# about mid grey.
cg dds "$LEVEL/water20_normal.dds" --size 64 --format a8r8g8b8 --pattern wave \
  --colors 6080f0,a080f0
cg dds "$LEVEL/water20_wave.dds" --size 64 --format a8r8g8b8 --pattern checker --cell 8 \
  --colors a0a0a0,606060
# The fixed-function water's animated layer: the frames water_ls_x0000 to
# water_ls_x0003, lighter and darker ripples of the water's colour.
for frame in 0 1 2 3; do
  cg dds "$LEVEL/water_ls_x000$frame.dds" --size 32 --format a8r8g8b8 --pattern checker \
    --cell $((4 + 2 * frame)) --colors 4080c080,20406040
done
cg dds "$LEVEL/sky_main.dds" --size 64 --format a8r8g8b8 --pattern wave \
  --colors 5a8ad8,a8c4ec
cg dds "$LEVEL/sky_clouds.dds" --size 64 --format a8r8g8b8 --pattern checker --cell 16 \
  --colors ffffffc0,ffffff00
cg dds "$LEVEL/sky_rain.dds" --size 64 --format a8r8g8b8 --pattern wave \
  --colors 707880,a0a8b0
cg dds "$LEVEL/sky_fog.dds" --size 64 --format a8r8g8b8 --pattern wave \
  --colors c8c8c8ff,c8c8c800
for set in sample_day sample_day-ffp game_default game_default-ffp effects_default \
    effects_default-ffp effects_sun effects_sun-ffp; do
  cg lightset "$SAMPLE/source/.lightset/$set.txt" "$STAGE/.lightset/$set.ls"
done
cg model "$SAMPLE/source/.model/crate.txt" "$STAGE/.model"
cg model "$SAMPLE/source/.model/ground.txt" "$STAGE/.model"
cg model "$SAMPLE/source/.model/yard_ground.txt" "$STAGE/.model"
cg model "$SAMPLE/source/.model/pond.txt" "$STAGE/.model"
cg sprite "$SAMPLE/source/.sprite/screen.txt" "$STAGE/.sprite"
cg scene "$SAMPLE/source/.scene/game.txt" "$STAGE/.scene"
cg scene "$SAMPLE/source/.scene/effects.txt" "$STAGE/.scene"
cg sky "$SAMPLE/source/.sky/game.txt" "$STAGE/.sky/game.sky" --name game
cg sky "$SAMPLE/source/.sky/game.txt" "$STAGE/.sky/effects.sky" --name effects
cg wp "$SAMPLE/source/.waypoints/game.txt" "$STAGE/.waypoints/game.wp"
cg wp "$SAMPLE/source/.waypoints/effects.txt" "$STAGE/.waypoints/effects.wp"
cg actions "$SAMPLE/source/.actions/game.txt" "$STAGE/.actions/game.as"
cg effect "$SAMPLE/source/.particles/sparks.txt" "$STAGE/.particles/export"
cg effect "$SAMPLE/source/.particles/glow.txt" "$STAGE/.particles/export"
cg effect "$SAMPLE/source/.particles/lamp_hum.txt" "$STAGE/.particles/export"
cg sf "$SAMPLE/source/.sf/particles.txt" "$STAGE/.texture/en/particles"
cg sf "$SAMPLE/source/.sf/menu.txt" "$STAGE/.texture/en/game/.menu"
cg sf "$SAMPLE/source/.sf/options.txt" "$STAGE/.texture/en/game/.menu"
cg sf "$SAMPLE/source/.sf/hud.txt" "$STAGE/.texture/en/game/.menu"
cg anim "$SAMPLE/source/.animation/crate.lid_open.txt" "$STAGE/.animation/shared/crate.lid_open.ani4"
cg anim "$SAMPLE/source/.animation/npc2.idle.txt" "$STAGE/.animation/shared/npc2.idle.ani4"
cg anim "$SAMPLE/source/.animation/npc2.walk.txt" "$STAGE/.animation/shared/npc2.walk.ani4" \
  --events "$SAMPLE/source/.animation/npc2.walk.events"
cg amap "$SAMPLE/source/.amap/crate.txt" "$STAGE/.amap/crate.amap"
cg amap "$SAMPLE/source/.amap/default.txt" "$STAGE/.amap/default.amap"
cg adb "$SAMPLE/source/.adb/crate.visitor.txt" "$STAGE/.adb/crate.visitor.adb" \
  --animations "$STAGE/.animation/shared"
cg grid "$SAMPLE/source/.grid/grid_game.txt" "$STAGE/.grid/grid_game.grid"
cg grid "$SAMPLE/source/.grid/grid_effects.txt" "$STAGE/.grid/grid_effects.grid"
cg rain "$SAMPLE/source/.rain/game.txt" "$STAGE/.rain"
cg rain "$SAMPLE/source/.rain/effects.txt" "$STAGE/.rain"
for sound in "effect/shared/click" "effect/shared/fs_default(male)l_1" \
    "effect/shared/fs_default(male)l_2" "effect/shared/fs_default(male)r_1" \
    "effect/shared/fs_default(male)r_2" "voice/npc2_hello" "voice/npc2_bye" \
    "ambient/shared/wind_loop" \
    "ambient/shared/rain_loop" "ambient/shared/rain_heavy" "ambient/shared/bird1" \
    "ambient/shared/bird2" "music/theme" \
    "effect/shared/lamp_hum"; do
  cg ogg "$SAMPLE/source/.sound/$sound.txt" "$STAGE/.sound/$sound.ogg"
done
# The visitor's lip-synced farewell: its track text is measured from the
# spoken sound, then compiled.
cg trk "$STAGE/.sound/voice/npc2_bye.ogg" "$STAGE/.lip/npc2_bye.trk"
cg lip "$STAGE/.lip/npc2_bye.trk" "$STAGE/.lip/npc2_bye.lip"
cg dialog "$SAMPLE/source/.dialog/intro.txt" "$STAGE/.text/dialogs/@intro.dlg"
cg quest "$SAMPLE/source/.quest/main.txt" "$STAGE/.text/quests/main.quest"
cg font "$SAMPLE/source/.font/console.txt" "$STAGE/.texture/font/en"
cg font "$SAMPLE/source/.font/title.txt" "$STAGE/.texture/font/en"
cg jpg "$STAGE/.texture/en/flash/cutscene/intro_swf_000.jpg" --size 64x48 --pattern gradient \
  --colors 203860,f0c070
cg flash "$SAMPLE/source/.flash/intro.txt" "$STAGE/.texture/en/flash/cutscene/intro.flash"

mkdir -p "$NEW/bin"
# The packages stamp their files no later than SOURCE_DATE_EPOCH (else the
# time of the sample's last commit, else 1970), so that the same sources
# give the same packages whenever and wherever they are built.
LATEST=${SOURCE_DATE_EPOCH:-$(git -C "$SAMPLE" log -1 --format=%ct -- . 2>/dev/null || true)}
step "$RESPACK" build "$STAGE" "$NEW/bin" --extra-kinds "$SAMPLE/source/extra_kinds.txt" \
  --latest-time "${LATEST:-0}"
if [ -n "${PACKAGES:-}" ]; then
  written=$(cd "$NEW/bin" && ls -1 -- *.dat 2>/dev/null | sort | tr '\n' ' ')
  expected=$(printf '%s\n' $PACKAGES | sort | tr '\n' ' ')
  if [ "$written" != "$expected" ]; then
    last="sample: respack wrote the packages [${written% }], the build lists [${expected% }] (sample/CMakeLists.txt)"
    printf '%s\n' "$last" >"$ERROR_FILE"
    echo "$last" >&2
    exit 1
  fi
fi
step cp -r "$SAMPLE/assets" "$NEW/bin/assets"
step cp "$SAMPLE/data.txt" "$NEW/data.txt"
step cp "$GAME" "$NEW/bin/game"

# The checksums of what the build wrote (not of what runs write into the
# root later, such as a traced rain map): run-game.sh makes the root again
# when one of these files no longer matches.
(cd "$NEW" && find data.txt bin/game bin/*.dat bin/assets -type f | LC_ALL=C sort |
  xargs -d '\n' sha256sum) >"$NEW.sha256"

# The complete root takes the old one's place.
rm -rf "$RUNTIME.old"
if [ -e "$RUNTIME" ]; then mv "$RUNTIME" "$RUNTIME.old"; fi
mv "$NEW" "$RUNTIME"
mv "$NEW.sha256" "$BUILD/sample-runtime.sha256"
rm -rf "$RUNTIME.old"
