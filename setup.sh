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

# luabind: Debian's binary package is built for Lua 5.2, so the build compiles
# the source package against Lua 5.1 instead.
LUABIND_DIR=third_party/luabind
if [ ! -f "$LUABIND_DIR/luabind/luabind.hpp" ]; then
  echo "setup: fetching the luabind source package"
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    $SUDO tee /etc/apt/sources.list.d/project-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${suite}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt_updated=0
  fi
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
