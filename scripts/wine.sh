#!/usr/bin/env bash
# Wine for the Windows tests: wine.sh start|stop PREFIX, or wine.sh run PREFIX PROGRAM [ARG]...
# The prefix belongs to the build; the server started by "start" lives until "stop", so the
# executables in between do not each pay for bringing Wine up.
set -euo pipefail

action=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
# Wine writes Windows names to disk in the locale's character set: UTF-8 here, whatever
# the caller's locale, so names outside ASCII mean the same on both sides.
export LC_ALL=C.UTF-8
# No dialogs offering to install Mono or Gecko, which nothing here needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs only: no window, so no display is needed.
unset DISPLAY WAYLAND_DISPLAY

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      command -v "$name"
      return 0
    fi
    if [ -x "/usr/lib/wine/$name" ]; then
      echo "/usr/lib/wine/$name"
      return 0
    fi
  done
  echo "wine.sh: none of $* found; scripts/install-deps.sh installs Wine" >&2
  return 1
}

wine=$(find_tool wine64 wine)
wineserver=$(find_tool wineserver64 wineserver)
log=$WINEPREFIX.log

case $action in
  start)
    mkdir -p "$WINEPREFIX"
    # Background processes must not hold the test runner's output open: all of it goes to a log.
    # A server left running in the prefix (an interrupted run, a wine started by hand) serves
    # as well; this one then does not start.
    "$wineserver" -p </dev/null >>"$log" 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot.exe --init </dev/null >>"$log" 2>&1
    fi
    "$wine" cmd.exe /c exit </dev/null >>"$log" 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    "$wineserver" -k </dev/null >>"$log" 2>&1 || true
    "$wineserver" -w </dev/null >>"$log" 2>&1 || true
    echo "Wine server stopped"
    ;;
  run)
    exec "$wine" "$@"
    ;;
  *)
    echo "usage: wine.sh start|stop PREFIX | wine.sh run PREFIX PROGRAM [ARG]..." >&2
    exit 2
    ;;
esac
