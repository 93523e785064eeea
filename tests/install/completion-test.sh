#!/usr/bin/env bash
# The bash completion, sourced into bash and asked for completions as the
# shell asks when Tab is pressed: options, the installed add-ons' names
# (from a user's Tracker folder of the test's own), integrate, undo and files.
#
# Usage: completion-test.sh COMPLETION_SCRIPT HOST
set -euo pipefail
script=$(realpath "$1") host=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

export WELLKIT_BOOT=$tmp/boot
tracker=$WELLKIT_BOOT/home/config/add-ons/Tracker
mkdir -p "$tracker" "$tmp/files/sub" "$tmp/files/stuff"
# Any regular file counts as an installed add-on for --list. A name that
# holds shell syntax must come back as it is, never run.
for name in Alpha Amber 'Two words' '$(touch pwned)'; do
	: >"$tracker/$name"
done
: >"$tmp/files/notes.txt"
: >"$tmp/files/--odd"
cd "$tmp/files"

# shellcheck source=/dev/null
source "$script"
complete -p wellkit >/dev/null

# Completes the words of a command line whose last word is being typed;
# prints the replies sorted, one a line.
replies() {
	COMP_WORDS=("$host" "$@")
	COMP_CWORD=$#
	COMP_LINE="${COMP_WORDS[*]}"
	COMP_POINT=${#COMP_LINE}
	COMPREPLY=()
	_wellkit
	if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}

fail=0
check() { # WHAT EXPECTED WORDS...
	local what=$1 expected=$2
	shift 2
	local actual
	actual=$(replies "$@")
	if [[ "$actual" != "$expected" ]]; then
		echo "FAIL: $what: for [$*] expected:" >&2
		printf '%s\n' "$expected" | sed 's/^/    /' >&2
		echo "  got:" >&2
		printf '%s\n' "$actual" | sed 's/^/    /' >&2
		fail=1
	fi
}

check "options" $'--\n--folder\n--help\n--jobs\n--list\n--log\n--no-undo\n--png\n--resources\n--version' --
check "an option by its start" "--version" --v
check "add-on names, integrate and undo" $'$(touch pwned)\nAlpha\nAmber\nTwo words\nintegrate\nundo' ""
check "add-on names by their start" $'Alpha\nAmber' A
check "a name with a space" "Two words" Tw
check "integrate by its start" "integrate" in
check "after --, integrate is a name like any other" "" -- in
check "after options, the add-on" $'Alpha\nAmber' --log --folder . A
check "after --jobs and its count, the add-on" $'Alpha\nAmber' --jobs 4 A
check "an add-on given by its path" "./notes.txt" ./no
check "integrate takes --remove" "--remove" integrate --
check "undo by its start" "undo" un
check "undo takes --list" "--list" undo --
check "the selection: files" "notes.txt" Alpha no
check "the selection: a name that starts with -" "--odd" Alpha --o
check "--folder: folders only" $'stuff\nsub' --folder s
check "--png: folders only" $'stuff\nsub' --resources notes.txt --png s
check "--resources: files" "notes.txt" --resources n
if [[ -e "$tmp/files/pwned" || -e pwned ]]; then
	echo "FAIL: completing ran a command held in an add-on's name" >&2
	fail=1
fi
exit $fail
