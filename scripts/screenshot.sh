#!/usr/bin/env bash
# Remakes docs/screenshot.png, the README's picture of the window, offscreen: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build "$build" --target tempalor-screenshot -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
mkdir -p docs
# A fixed zone, so that the times shown are the same wherever it runs.
TZ=CET-1CEST,M3.5.0,M10.5.0/3 QT_QPA_PLATFORM=offscreen "$build/packaging/tempalor-screenshot" docs/screenshot.png
echo "screenshot: wrote docs/screenshot.png"
