#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing; does nothing when all is there.
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config tzdata qt6-base-dev libgl-dev libxkbcommon-dev libgtest-dev libgmock-dev libbenchmark-dev)
# The checks of the desktop entry and the AppStream metainfo.
packages+=(desktop-file-utils appstream)
# Qt's own German texts, which the program loads and a test looks for.
packages+=(qt6-translations-l10n)
# bash's completion loader, which a test has load tempalor-cli's completion.
packages+=(bash-completion)
# The Debian packages: building them and lintian's check.
packages+=(dpkg-dev lintian)
# The Windows build: the cross compiler (static, posix threads) and Wine to run its tests.
packages+=(g++-mingw-w64-x86-64-posix wine64 wine googletest)
# The Windows window's tests: a display of their own for Wine to draw on, and the X library
# for the drag source that drops files onto it.
packages+=(xvfb fonts-wine libx11-dev)
# The Windows installer, built and installed under Wine by the tests.
packages+=(nsis)
# The oracles of the metadata readers' tests: files of every kind made and their tags read.
packages+=(libimage-exiftool-perl ffmpeg libheif-examples imagemagick)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
