#!/usr/bin/env bash
# A display for the Windows window under Wine:
#   wine-display.sh start STATE   starts Xvfb on a free display and a Wine prefix for it
#   wine-display.sh stop STATE    stops both
#   wine-display.sh run STATE PROGRAM [ARG]...   runs a Windows program on that display
# The prefix is not the console tests' one: Wine's desktop process picks its display driver
# when it starts, and one started by a console test without a display would draw nowhere.
set -euo pipefail

action=$1
state=$2
shift 2
# Wine takes only an absolute prefix.
mkdir -p "$state"
state=$(cd "$state" && pwd)
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
# Wine writes Windows names to disk in the locale's character set: UTF-8 here, whatever
# the caller's locale, so names outside ASCII mean the same on both sides.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)
wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

case $action in
  start)
    mkdir -p "$state"
    # A second start reuses the display still running: two would leave one nobody stops.
    if [ -s "$state/pid" ] && [ -s "$state/display" ]; then
      running=$(cat "$state/pid")
      if kill -0 "$running" 2>/dev/null &&
        [ "$(cat "/proc/$running/comm" 2>/dev/null)" = Xvfb ]; then
        echo "display :$(cat "$state/display") already running (Xvfb $running)"
        exit 0
      fi
    fi
    rm -f "$state/display" "$state/pid"
    # Xvfb picks a free display number and writes it to the descriptor.
    exec 3>"$state/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/pid"
    exec 3>&-
    for _ in $(seq 100); do
      [ -s "$state/display" ] && break
      sleep 0.1
    done
    if [ ! -s "$state/display" ]; then
      echo "wine-display.sh: Xvfb did not start; see $state/xvfb.log" >&2
      exit 1
    fi
    export DISPLAY=:$(cat "$state/display")
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >>"$state/wine.log" 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot.exe --init </dev/null >>"$state/wine.log" 2>&1
    fi
    # No window manager runs on it: Wine draws the frames and places the windows itself.
    for value in Decorated Managed; do
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f \
        </dev/null >>"$state/wine.log" 2>&1
    done
    echo "display :$(cat "$state/display") ready"
    ;;
  stop)
    "$wineserver" -k </dev/null >>"$state/wine.log" 2>&1 || true
    "$wineserver" -w </dev/null >>"$state/wine.log" 2>&1 || true
    if [ -s "$state/pid" ]; then
      kill "$(cat "$state/pid")" 2>/dev/null || true
      rm -f "$state/pid"
    fi
    echo "display stopped"
    ;;
  run)
    DISPLAY=:$(cat "$state/display")
    export DISPLAY
    # A Windows program cannot start a Linux one; a drop it asks for is made from here. Each
    # request holds the drag source's arguments, one a line; the answer is its exit status.
    if [ -n "${TEMPALOR_DRAG_SOURCE:-}" ]; then
      drops=$state/drops
      mkdir -p "$drops"
      rm -f "$drops"/*
      runner=$$
      (
        while kill -0 "$runner" 2>/dev/null; do
          for request in "$drops"/*.request; do
            [ -e "$request" ] || continue
            mapfile -t arguments <"$request"
            status=0
            "$TEMPALOR_DRAG_SOURCE" "${arguments[@]}" >"${request%.request}.log" 2>&1 || status=$?
            echo "$status" >"${request%.request}.answer"
            mv "${request%.request}.answer" "${request%.request}.done"
            rm -f "$request"
          done
          sleep 0.05
        done
      ) </dev/null >/dev/null 2>&1 &
    fi
    exec "$wine" "$@"
    ;;
  *)
    echo "usage: wine-display.sh start|stop STATE | wine-display.sh run STATE PROGRAM [ARG]..." >&2
    exit 2
    ;;
esac
