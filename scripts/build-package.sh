#!/usr/bin/env bash
# Builds the Debian packages in a folder of their own, with Debian's hardening flags
# (fortify, stack protector, relro and bindnow, PIE) and without tests or benchmarks.
set -euo pipefail
build=${1:-build/package}
jobs=${2:-2}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  -DTEMPALOR_BUILD_TESTS=OFF -DTEMPALOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
# The compilers' banners, which a plain strip leaves in.
for binary in "$build"/app/tempalor "$build"/cli/tempalor-cli; do
  [ -f "$binary" ] && objcopy --remove-section=.comment "$binary"
done
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
