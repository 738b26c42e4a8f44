#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, checks what it left, runs the installed
# command-line tool, uninstalls silently and checks that everything it made is gone again.
#   check_windows_installer.sh PREFIX SETUP.exe
set -euo pipefail
export WINEPREFIX=$1
setup=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
windows_var() { "$wine" cmd.exe /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { "$wine" winepath.exe -u "$1" </dev/null 2>/dev/null | tr -d '\r'; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tempalor'

dir=$(unix_path "$(windows_var LOCALAPPDATA)\\Programs\\Tempalor")
start_menu=$(unix_path "$(windows_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
send_to=$(unix_path "$(windows_var APPDATA)\\Microsoft\\Windows\\SendTo")
[ -n "$dir" ] || fail "no folder for the programs"

"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
for file in tempalor.exe tempalor-cli.exe uninstall.exe; do
  [ -f "$dir/$file" ] || fail "$dir/$file is missing after the install"
done
[ -f "$start_menu/Tempalor.lnk" ] || fail "no Start-menu entry"
[ -f "$send_to/Tempalor.lnk" ] || fail "no Send-to entry"
"$wine" reg query "$key" /v UninstallString </dev/null 2>/dev/null | grep -q 'uninstall.exe' ||
  fail "the list of programs does not know the uninstaller"
version=$("$wine" "$dir/tempalor-cli.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[[ $version == "tempalor-cli "* ]] || fail "the installed tempalor-cli answered: $version"

# The uninstaller copies itself away and runs from there, so its end is waited for.
"$wine" "$dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
for _ in $(seq 150); do
  [ -e "$dir" ] || break
  sleep 0.2
done
[ ! -e "$dir" ] || fail "$dir is still there after the uninstall: $(ls "$dir")"
[ ! -e "$start_menu/Tempalor.lnk" ] || fail "the Start-menu entry is still there"
[ ! -e "$send_to/Tempalor.lnk" ] || fail "the Send-to entry is still there"
if "$wine" reg query "$key" </dev/null >/dev/null 2>&1; then
  fail "the uninstall key is still there"
fi
echo "installed, ran and uninstalled: $version"
