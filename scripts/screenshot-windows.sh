#!/usr/bin/env bash
# Remakes docs/screenshot-windows.png: the Windows window under Wine, on a display of its own,
# with the same files and settings as docs/screenshot.png, and its first entry clicked.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows

bash scripts/install-deps.sh imagemagick xdotool
cmake --preset windows >/dev/null
cmake --build "$build" --target tempalor -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

state=$PWD/$build/screenshot-display
bash scripts/wine-display.sh start "$state" >/dev/null
trap 'bash scripts/wine-display.sh stop "$state" >/dev/null' EXIT
export DISPLAY=:$(cat "$state/display") WINEPREFIX=$state/prefix WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# Holiday photos from the summer of 2003, and one report, in a fixed zone.
export TZ=CET-1CEST,M3.5.0,M10.5.0/3
folder=/tmp/tempalor-screenshot/Urlaub
rm -rf "$folder"
mkdir -p "$folder"
args=()
while read -r name when; do
  touch -d "$when" "$folder/$name"
  args+=("Z:${folder//\//\\}\\$name")
done <<'LIST'
IMG_0412.jpg 2003-07-19T10:21:07
IMG_0413.jpg 2003-07-19T10:21:44
IMG_0420.jpg 2003-07-20T16:05:12
IMG_0431.jpg 2003-07-22T09:47:30
Reisebericht.txt 2003-08-02T21:13:55
LIST

key='HKCU\Software\morvane\tempalor'
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true
"$wine" reg add "$key\\Common" /v WindowPos /d "40 40 0 0" /f >/dev/null
"$wine" reg add "$key\\Settings" /v LastDate /d 01.08.2003 /f >/dev/null
"$wine" reg add "$key\\Settings" /v LastTime /d 12:00:00 /f >/dev/null
"$wine" reg add "$key\\Settings" /v SetDate /t REG_DWORD /d 1 /f >/dev/null

"$wine" "$build/win32/tempalor.exe" "${args[@]}" </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do
  window=$(xdotool search --name '^Tempalor$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot-windows: the window did not come up" >&2
  exit 1
fi
sleep 1
# The first entry of the list, just below the window's caption.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 40)) $((Y + 30)) click 1
sleep 1
mkdir -p docs
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot-windows.png
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true
rm -rf /tmp/tempalor-screenshot
echo "screenshot-windows: wrote docs/screenshot-windows.png"
