#!/usr/bin/env bash
# Opens the window from a build folder, or says in one line why it cannot.
set -euo pipefail
build=${1:-build/default}
binary="$build/app/tempalor"
if [ ! -x "$binary" ]; then
  echo "tempalor: there is no window yet in this build ($binary is missing)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "tempalor: no display to open the window on (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)." >&2
  exit 1
fi
shift || true
exec "$binary" "$@"
