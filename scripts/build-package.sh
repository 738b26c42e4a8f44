#!/usr/bin/env bash
# make package: the Debian packages through dpkg-buildpackage from debian/, and the Windows
# installer and zip from the Windows build.
#   build-package.sh [BUILD [JOBS]]
# dpkg-buildpackage writes its results beside the tree it builds, so the tree is copied into
# BUILD/src and the .deb, .changes and .buildinfo files land in BUILD; the source tree stays clean.
set -euo pipefail
build=${1:-build/package}
jobs=${2:-2}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mkdir -p "$build"
build=$(cd "$build" && pwd)

# A fresh copy each time, so nothing of an earlier build or of the developer's own builds
# goes in.
rm -rf "$build/src"
rm -f "$build"/*.deb "$build"/*.ddeb "$build"/*.changes "$build"/*.buildinfo
mkdir -p "$build/src"
tar -C "$top" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./.cache \
  --exclude=./out -cf - . | tar -C "$build/src" -xf -

# What debian/control asks for to build, when the machine lacks it.
if ! (cd "$build/src" && dpkg-checkbuilddeps) 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  echo "build-package: installing the build dependencies of debian/control"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get build-dep -y -qq "$build/src"
fi

start=$SECONDS
(cd "$build/src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$build/dpkg-buildpackage.log" 2>&1 || {
  tail -n 40 "$build/dpkg-buildpackage.log" >&2
  echo "build-package: dpkg-buildpackage failed; the whole log: $build/dpkg-buildpackage.log" >&2
  exit 1
}
echo "build-package: Debian packages in $((SECONDS - start)) s"
ls "$build"/*.deb "$build"/*.changes

# The Windows installer and zip, in the Windows build (build/windows), which make test-windows
# builds too.
start=$SECONDS
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs" --target windows_packages >/dev/null
echo "build-package: Windows packages in $((SECONDS - start)) s"
ls build/windows/tempalor-*-windows-x64*
