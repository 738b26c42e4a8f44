#!/usr/bin/env bash
# Checks what make package built: lintian over the .changes with its pedantic tags, no error
# and no warning; the split (the command-line tool needs nothing of Qt); the hardening of both
# binaries; the version the build and debian/changelog give.
set -euo pipefail
build=${1:-build/package}
fail() { echo "check-package: $*" >&2; exit 1; }
changes=$(ls "$build"/tempalor_*.changes) || fail "no .changes in $build: run make package"
window=$(ls "$build"/tempalor_*.deb)
cli=$(ls "$build"/tempalor-cli_*.deb)

# Informational tags are shown too. Expected among them: spelling-error-in-binary and
# typo-in-manual-page on German words (Programm, Plattform, Tage), which lintian's English word
# list takes for misspellings.
report=$(lintian --display-level '>=pedantic' --tag-display-limit 0 "$changes" 2>&1 |
  grep -v '^running with root privileges' || true)
[ -n "$report" ] && printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -E '^(E|W):' >/dev/null; then
  fail "lintian reports errors or warnings"
fi
if printf '%s\n' "$report" | grep -E 'hardening-' >/dev/null; then
  fail "a binary lacks hardening"
fi

cli_depends=$(dpkg-deb -f "$cli" Depends)
if printf '%s' "$cli_depends" | grep -i 'qt' >/dev/null; then
  fail "tempalor-cli depends on Qt: $cli_depends"
fi
# The window's X11 platform plugin is part of libqt6gui6.
dpkg-deb -f "$window" Depends | grep -E '(^|, )libqt6gui6( |,|$)' >/dev/null ||
  fail "tempalor does not depend on libqt6gui6"
dpkg-deb -f "$window" Recommends | grep -E '(^|, )tempalor-cli(,|$)' >/dev/null ||
  fail "tempalor does not recommend tempalor-cli"
dpkg-deb -c "$cli" | grep -E '/usr/bin/tempalor$' >/dev/null && fail "tempalor-cli holds the window"
dpkg-deb -c "$window" | grep -E '/usr/bin/tempalor-cli$' >/dev/null && fail "tempalor holds tempalor-cli"
dpkg-deb -c "$cli" | grep -E '/usr/share/bash-completion/completions/tempalor-cli$' >/dev/null ||
  fail "tempalor-cli holds no bash completion"
# One version: the project's in CMake, debian/changelog's, and so the packages'.
top=$(cd "$(dirname "$0")/.." && pwd)
project=$(sed -nE 's/^project\(tempalor VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
for deb in "$window" "$cli"; do
  version=$(dpkg-deb -f "$deb" Version)
  [ "$version" = "$project" ] || fail "$(basename "$deb") is $version, CMakeLists.txt says $project"
done
echo "check-package: $(basename "$window") and $(basename "$cli"): lintian clean, split, hardened"
