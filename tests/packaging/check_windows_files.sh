#!/usr/bin/env bash
# What the portable zip holds, exactly, and what a Windows user sees of each program in it:
# stripped, a version resource naming the authors and the project's version, a manifest that
# asks for the user's own rights; and the licence, as MIT asks for in every copy.
# The installer, when given, names the authors and the version too.
#   check_windows_files.sh ZIP VERSION LICENSE WINDRES OBJDUMP [SETUP]
set -euo pipefail
zip=$1 version=$2 licence=$3 windres=$4 objdump=$5 setup=${6:-}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing=$(cd "$work" && cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "LICENSE.txt tempalor-cli.exe tempalor.exe " ] || fail "the zip holds: $listing"
(cd "$work" && cmake -E tar xf "$zip")

# The licence word for word, with Windows line ends.
tr -d '\r' <"$work/LICENSE.txt" | cmp -s - "$licence" || fail "LICENSE.txt is not LICENSE"
[ "$(grep -c $'\r$' "$work/LICENSE.txt")" = "$(wc -l <"$licence")" ] ||
  fail "LICENSE.txt does not end every line with CRLF"

for program in tempalor tempalor-cli; do
  exe=$work/$program.exe
  sections=$("$objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ {print $2}' | tr '\n' ' ')
  [[ $sections != *.debug* ]] || fail "$program.exe keeps debug sections: $sections"
  # Here-strings, not pipes: grep -q ends at the first match, and pipefail would count the
  # writer's broken pipe as a failure.
  symbols=$("$objdump" -t "$exe")
  grep -q '^\[' <<<"$symbols" && fail "$program.exe keeps its symbol table"

  resources=$("$windres" -i "$exe" -O rc)
  info=$(printf '%s\n' "$resources" | sed -n '/VERSIONINFO/,/^END/p')
  [ -n "$info" ] || fail "$program.exe has no version resource"
  for line in \
    "FILEVERSION ${version//./, }, 0" \
    "VALUE \"CompanyName\", \"The Tempalor authors\"" \
    "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"ProductName\", \"Tempalor\"" \
    "VALUE \"InternalName\", \"$program\"" \
    "VALUE \"OriginalFilename\", \"$program.exe\"" \
    "VALUE \"LegalCopyright\", L\"Copyright \\251 2026 The Tempalor authors\"" \
    "VALUE \"Translation\", 0x407, 1200"; do
    grep -qF "$line" <<<"$info" || fail "$program.exe: no '$line' in
$info"
  done
  grep -q 'VALUE "FileDescription", ..*' <<<"$info" ||
    fail "$program.exe has no description"
  grep -qF 'requestedExecutionLevel level=""asInvoker""' <<<"$resources" ||
    fail "$program.exe's manifest asks for no asInvoker execution level"
done
if [ -n "$setup" ]; then
  info=$("$windres" -i "$setup" -O rc | sed -n '/VERSIONINFO/,/^END/p')
  for line in \
    "VALUE \"CompanyName\", \"The Tempalor authors\"" \
    "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"LegalCopyright\", L\"Copyright \\251 2026 The Tempalor authors\""; do
    grep -qF "$line" <<<"$info" || fail "the installer: no '$line' in
$info"
  done
fi
echo "zip: LICENSE.txt and two stripped programs with version $version and asInvoker"
