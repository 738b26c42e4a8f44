#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, checks what it left (the files, the
# shortcuts, the uninstall entry, Explorer's verb on every file), runs the installed
# command-line tool, uninstalls silently and checks that everything it made is gone again.
#   check_windows_installer.sh PREFIX SETUP.exe VERSION
set -euo pipefail
export WINEPREFIX=$1
setup=$2
version=$3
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
verb='HKCU\Software\Classes\*\shell\tempalor.settimes'
# One value of a key as reg prints it: the data after the name and the type.
reg_value() {
  "$wine" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$2 +REG_[A-Z_]+ +(.*)$/\1/p"
}

dir=$(unix_path "$(windows_var LOCALAPPDATA)\\Programs\\Tempalor")
start_menu=$(unix_path "$(windows_var APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
send_to=$(unix_path "$(windows_var APPDATA)\\Microsoft\\Windows\\SendTo")
[ -n "$dir" ] || fail "no folder for the programs"

"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
for file in tempalor.exe tempalor-cli.exe LICENSE.txt uninstall.exe; do
  [ -f "$dir/$file" ] || fail "$dir/$file is missing after the install"
done
[ -f "$start_menu/Tempalor.lnk" ] || fail "no Start-menu entry"
[ -f "$send_to/Tempalor.lnk" ] || fail "no Send-to entry"

# The list of programs: name, version, maker, icon, folder, both ways to uninstall, and the
# size, in KiB, of what was installed.
install_dir=$(reg_value "$key" InstallLocation)
[[ $(reg_value "$key" UninstallString) == "\"$install_dir\\uninstall.exe\"" ]] ||
  fail "UninstallString: $(reg_value "$key" UninstallString)"
[[ $(reg_value "$key" QuietUninstallString) == *'uninstall.exe" /S' ]] ||
  fail "QuietUninstallString: $(reg_value "$key" QuietUninstallString)"
[ "$(reg_value "$key" DisplayName)" = Tempalor ] || fail "DisplayName: $(reg_value "$key" DisplayName)"
[ "$(reg_value "$key" DisplayVersion)" = "$version" ] ||
  fail "DisplayVersion: $(reg_value "$key" DisplayVersion)"
[ "$(reg_value "$key" Publisher)" = "The Tempalor authors" ] ||
  fail "Publisher: $(reg_value "$key" Publisher)"
[ "$(reg_value "$key" DisplayIcon)" = "$install_dir\tempalor.exe" ] ||
  fail "DisplayIcon: $(reg_value "$key" DisplayIcon)"
for flag in NoModify NoRepair; do
  [ "$(reg_value "$key" $flag)" = 0x1 ] || fail "$flag: $(reg_value "$key" $flag)"
done
size=$(reg_value "$key" EstimatedSize)
[ -n "$size" ] || fail "no EstimatedSize"
installed_kib=$(du -sk --apparent-size "$dir" | cut -f1)
# Within a tenth of what du counts (the two round each file differently).
((size > installed_kib * 9 / 10 && size < installed_kib * 11 / 10)) ||
  fail "EstimatedSize is $((size)) KiB, the folder holds $installed_kib KiB"

# Explorer's verb on every file, per user: offered for any number of selected files, with the
# program's icon, starting the installed program with the file.
# reg query prints in the console's code page; an export is Unicode, escaped as .reg files are.
escaped=${install_dir//\\/\\\\}
"$wine" reg export "$verb" 'C:\verb.reg' /y </dev/null >/dev/null 2>&1 || fail "no Explorer verb"
verb_file=$(unix_path 'C:\verb.reg')
exported=$(iconv -f UTF-16 -t UTF-8 "$verb_file" | tr -d '\r')
rm -f "$verb_file"
expected="Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Classes\\*\\shell\\tempalor.settimes]
@=\"Zeitstempel ändern…\"
\"Icon\"=\"\\\"$escaped\\\\tempalor.exe\\\",0\"
\"MUIVerb\"=\"Zeitstempel ändern…\"
\"MultiSelectModel\"=\"Player\"

[HKEY_CURRENT_USER\\Software\\Classes\\*\\shell\\tempalor.settimes\\command]
@=\"\\\"$escaped\\\\tempalor.exe\\\" \\\"%1\\\"\""
[ "$exported" = "$expected" ] || fail "the Explorer verb differs:
$exported
expected:
$expected"

answer=$("$wine" "$dir/tempalor-cli.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[[ $answer == "tempalor-cli"*"$version"* ]] || fail "the installed tempalor-cli answered: $answer"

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
if "$wine" reg query "$verb" </dev/null >/dev/null 2>&1; then
  fail "the Explorer verb is still there"
fi
echo "installed, ran and uninstalled: $(head -n 1 <<<"$answer")"
