#!/usr/bin/env bash
# bash-completion's own loader finds tempalor-cli's completion where the install put it, on the
# first completion of tempalor-cli, and what it loads completes the options.
#   check_bash_completion_loader.sh BASH_COMPLETION DATADIR
set -uo pipefail
fail() { echo "check_bash_completion_loader: $*" >&2; exit 1; }
[ -r "$1" ] || fail "no bash-completion at $1 (scripts/install-deps.sh installs it)"
# shellcheck source=/dev/null
source "$1"
declare -F __load_completion >/dev/null || fail "$1 has no __load_completion"
# Only the installed tree, not the machine's own or the user's completions.
export XDG_DATA_DIRS=$2 BASH_COMPLETION_USER_DIR=$HOME/no-completions
complete -p tempalor-cli >/dev/null 2>&1 && fail "tempalor-cli completes before anything is loaded"
__load_completion tempalor-cli || fail "the loader found nothing for tempalor-cli in $2"
spec=$(complete -p tempalor-cli) || fail "the loader loaded no completion for tempalor-cli"
function=${spec#*-F }
function=${function%% *}
COMP_WORDS=(tempalor-cli --dry)
COMP_CWORD=1
COMPREPLY=()
"$function" tempalor-cli --dry tempalor-cli
[ "${COMPREPLY[*]}" = "--dry-run" ] || fail "tempalor-cli --dry <Tab> gave: ${COMPREPLY[*]}"
echo "bash-completion loads tempalor-cli's completion from $2"
