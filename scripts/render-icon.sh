#!/usr/bin/env bash
# Renders res/icons/tempalor.svg to the PNG sizes the program and the package use.
# Run it after changing the SVG and commit the PNGs; the build itself only reads them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh qt6-svg-dev
cmake -S scripts/render-icon -B build/render-icon -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/render-icon -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
QT_QPA_PLATFORM=offscreen build/render-icon/render-icon res/icons/tempalor.svg res/icons \
  16 22 24 32 48 64 128 256
echo "render-icon: wrote res/icons/tempalor-{16,22,24,32,48,64,128,256}.png"
# The Windows icon holds the sizes Windows asks for; the largest one stays a PNG inside it.
bash scripts/install-deps.sh imagemagick
convert res/icons/tempalor-{16,24,32,48,256}.png res/icons/tempalor.ico
echo "render-icon: wrote res/icons/tempalor.ico"
