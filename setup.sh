#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine and fetches
# the luabind source package into third_party/ (ignored by git). Safe to run
# again: it installs nothing and prints nothing when all is present.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  liblua5.1-0-dev lua5.1 libboost-dev zlib1g-dev libpng-dev libjpeg-dev
  libogg-dev libvorbis-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  netpbm libjpeg-turbo-progs
  ccache mold
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl-dev
  xvfb xdotool x11-utils
  libfreetype-dev fonts-dejavu-core
  espeak-ng
  tesseract-ocr tesseract-ocr-eng
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

apt_updated=0
apt_update() {
  if [ "$apt_updated" = 0 ]; then
    $SUDO apt-get update -qq >/dev/null
    apt_updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The apt source files that apt reads: one-line entries ("deb ...",
# "deb-src ...") and deb822 stanzas ("Types: deb").
APT_LIST_FILES=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
APT_DEB822_FILES=(/etc/apt/sources.list.d/*.sources)
DERIVED_SOURCE=/etc/apt/sources.list.d/project-deb-src

existing_files() {
  local f
  for f in "$@"; do
    if [ -f "$f" ]; then printf '%s\n' "$f"; fi
  done
}

# Succeeds when some enabled entry already offers source packages.
has_deb_src() {
  local files
  mapfile -t files < <(existing_files "${APT_LIST_FILES[@]}")
  if [ "${#files[@]}" -gt 0 ] && grep -qsE '^[[:space:]]*deb-src[[:space:]]' "${files[@]}"; then
    return 0
  fi
  mapfile -t files < <(existing_files "${APT_DEB822_FILES[@]}")
  [ "${#files[@]}" -gt 0 ] || return 1
  awk '
    function flush() {
      if (types ~ /(^|[ \t])deb-src([ \t]|$)/ && tolower(enabled) != "no") found = 1
      types = ""; enabled = ""
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[^ \t]/ {
      p = index($0, ":"); k = tolower(substr($0, 1, p - 1)); v = substr($0, p + 1)
      if (k == "types") types = v
      else if (k == "enabled") enabled = v
      gsub(/[ \t]/, "", enabled)
    }
    END { flush(); exit found ? 0 : 1 }
  ' "${files[@]}"
}

# The suite of this release: its code name, else the suite of the first
# "deb" entry.
release_suite() {
  local suite="" files
  if [ -r /etc/os-release ]; then suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}"); fi
  if [ -z "$suite" ]; then
    mapfile -t files < <(existing_files "${APT_LIST_FILES[@]}")
    if [ "${#files[@]}" -gt 0 ]; then
      suite=$(awk '/^[ \t]*deb[ \t]/ {
                     sub(/^[ \t]*deb[ \t]+/, ""); sub(/^\[[^]]*\][ \t]*/, "")
                     split($0, f, /[ \t]+/); print f[2]; exit }' "${files[@]}")
    fi
  fi
  if [ -z "$suite" ]; then
    mapfile -t files < <(existing_files "${APT_DEB822_FILES[@]}")
    if [ "${#files[@]}" -gt 0 ]; then
      suite=$(awk 'tolower($1) == "suites:" { print $2; exit }' "${files[@]}")
    fi
  fi
  echo "$suite"
}

# One-line "deb" entries of the suite, as "deb-src" entries.
derived_list_entries() {
  local suite=$1 files
  mapfile -t files < <(existing_files "${APT_LIST_FILES[@]}")
  [ "${#files[@]}" -gt 0 ] || return 0
  awk -v suite="$suite" '
    /^[ \t]*deb[ \t]/ {
      line = $0
      sub(/^[ \t]*deb[ \t]+/, "", line)
      options = ""
      if (line ~ /^\[/) {
        i = index(line, "]"); options = substr(line, 1, i) " "
        line = substr(line, i + 1); sub(/^[ \t]+/, "", line)
      }
      split(line, f, /[ \t]+/)
      if (f[2] == suite) print "deb-src " options line
    }
  ' "${files[@]}"
}

# deb822 stanzas whose types hold "deb" and whose suites hold the suite, as
# stanzas of type "deb-src" for that suite alone.
derived_deb822_entries() {
  local suite=$1 files
  mapfile -t files < <(existing_files "${APT_DEB822_FILES[@]}")
  [ "${#files[@]}" -gt 0 ] || return 0
  awk -v suite="$suite" '
    function flush(   i, k, s) {
      s = " " suites " "
      gsub(/[ \t]+/, " ", s)
      if (n > 0 && types ~ /(^|[ \t])deb([ \t]|$)/ && index(s, " " suite " ") > 0 &&
          tolower(enabled) != "no") {
        if (written++) print ""
        for (i = 1; i <= n; i++) {
          k = tolower(key[i])
          if (k == "types") print "Types: deb-src"
          else if (k == "suites") print "Suites: " suite
          else print text[i]
        }
      }
      n = 0; types = ""; suites = ""; enabled = ""
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (n > 0) text[n] = text[n] "\n" $0; next }
    {
      n++
      p = index($0, ":"); key[n] = substr($0, 1, p - 1); text[n] = $0
      v = substr($0, p + 1); k = tolower(key[n])
      if (k == "types") types = v
      else if (k == "suites") suites = v
      else if (k == "enabled") { enabled = v; gsub(/[ \t]/, "", enabled) }
    }
    END { flush() }
  ' "${files[@]}"
}

# Without any deb-src entry, copies the "deb" entries of this release's suite
# as "deb-src" entries into files of their own format.
ensure_deb_src() {
  if has_deb_src; then return 0; fi
  local suite lines stanzas
  suite=$(release_suite)
  if [ -z "$suite" ]; then
    echo "setup: cannot tell the release suite from the apt sources" >&2
    return 1
  fi
  lines=$(derived_list_entries "$suite")
  stanzas=$(derived_deb822_entries "$suite")
  if [ -z "$lines" ] && [ -z "$stanzas" ]; then
    echo "setup: no deb entry of suite ${suite} in the apt sources to take deb-src from" >&2
    return 1
  fi
  echo "setup: adding deb-src entries for ${suite} from the apt sources"
  if [ -n "$lines" ]; then printf '%s\n' "$lines" | $SUDO tee "${DERIVED_SOURCE}.list" >/dev/null; fi
  if [ -n "$stanzas" ]; then
    printf '%s\n' "$stanzas" | $SUDO tee "${DERIVED_SOURCE}.sources" >/dev/null
  fi
  apt_updated=0
}

# luabind: Debian's binary package is built for Lua 5.2, so the build compiles
# the source package against Lua 5.1 instead.
LUABIND_DIR=third_party/luabind
if [ ! -f "$LUABIND_DIR/luabind/luabind.hpp" ]; then
  echo "setup: fetching the luabind source package"
  ensure_deb_src
  apt_update
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source -qq --download-only luabind >/dev/null 2>&1 || true)
  dsc=$(ls "$tmp"/luabind_*.dsc 2>/dev/null | head -1 || true)
  if [ -z "$dsc" ]; then
    echo "setup: could not fetch the luabind source package" >&2
    exit 1
  fi
  (cd "$tmp" && dpkg-source -x --no-check "$(basename "$dsc")" src >/dev/null 2>&1)
  rm -rf "$LUABIND_DIR"
  mkdir -p third_party
  mv "$tmp/src" "$LUABIND_DIR"
  rm -rf "$tmp"
fi
