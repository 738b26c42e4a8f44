#!/usr/bin/env bash
# tempalor-cli's bash completion as bash uses it: sourced, then called with the words of the
# line in COMP_WORDS and the index of the word being completed in COMP_CWORD.
#   bash_completion_test.sh COMPLETION TEMPALOR_CLI
set -uo pipefail
completion=$1
program=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion" || { echo "$completion cannot be sourced" >&2; exit 1; }
spec=$(complete -p tempalor-cli) || { echo "$completion completes no tempalor-cli" >&2; exit 1; }
function=${spec#*-F }
function=${function%% *}

# The completion of the last word after tempalor-cli, one per line, sorted.
complete_words() {
  COMP_WORDS=(tempalor-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" tempalor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect WHAT EXPECTED WORD...: EXPECTED holds the completions, one per line, sorted.
expect() {
  local what=$1 expected=$2 got
  shift 2
  got=$(complete_words "$@")
  [[ $got == "$expected" ]] || fail "$what: tempalor-cli $* <Tab> gave
[$got]
expected
[$expected]"
}

lines() { [ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort; }

# Every option --help lists, by each of its names ("-h, --help": both).
help_options=$("$program" --help | awk '
  /^Optionen:/ { on = 1; next }
  on && /^$/ { exit }
  on && /^ +-/ {
    match($0, /^ +/)
    if (RLENGTH > 6) next  # a line of a text that begins with "-"
    sub(/^ +/, "")
    split($0, label, "  ")
    n = split(label[1], names, ", ")
    for (i = 1; i <= n; i++) { split(names[i], word, " "); print word[1] }
  }' | LC_ALL=C sort)
for name in --date --jobs --files-from -0 -h --help --version --; do
  grep -qxe "$name" <<<"$help_options" || fail "--help's options, as read here, lack $name"
done
# An option added to the table is in --help, so it must complete too.
expect "every option of --help" "$help_options" -
expect "the long options of --help" "$(grep -e '^--' <<<"$help_options")" --
expect "options by their beginning" "$(lines --date --dry-run)" --d

expect "--jobs offers 1 to 64" "$(seq 1 64 | LC_ALL=C sort)" --jobs ''
expect "--jobs by the first digit" "$(lines 6 60 61 62 63 64)" --now --jobs 6
# bash splits "--jobs=6" into "--jobs", "=", "6".
expect "--jobs= split at =" "$(seq 1 64 | LC_ALL=C sort)" --jobs =
expect "--jobs=6 split at =" "$(lines 6 60 61 62 63 64)" --jobs = 6
expect "--jobs=6 as one word" "$(lines --jobs=6 --jobs=60 --jobs=61 --jobs=62 --jobs=63 --jobs=64)" \
  --jobs=6
# Linux sets no creation time: --set offers none.
expect "the times of --set" "$(lines accessed modified)" --set ''
expect "the next time of a --set list" "modified,accessed" --set modified,a
expect "--set= as one word" "$(lines --set=accessed,accessed --set=accessed,modified)" \
  --set=accessed,
expect "a date is typed, not completed" "" --date ''
expect "a span is typed, not completed" "" --shift +1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$home" || exit 1
touch "bild eins.jpg" bericht.txt -- -entwurf.txt
mkdir fotos
expect "names after an option with its value" "$(lines "bild eins.jpg" bericht.txt)" \
  --date 1.1.2003 b
expect "names after a flag" "fotos" --now --dry-run f
expect "a file for --reference" "bild eins.jpg" --reference bi
expect "a file for --reference=" "bild eins.jpg" --reference = bi
expect "a list is a file or -" "$(lines - -entwurf.txt "bild eins.jpg" bericht.txt fotos)" \
  --now --files-from ''
expect "the log of --restore" "bericht.txt" --restore ber
expect "after -- a dash begins a name" "-entwurf.txt" --now -- -
expect "before -- a dash begins an option" "$(grep -e '^--' <<<"$help_options")" --now --

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "bash completion: every option of --help, file names, --jobs values"
