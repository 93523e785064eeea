#!/usr/bin/env bash
# The manual page renders without a warning from man or groff, and names
# every option and subcommand that `wellkit --help` lists.
#
# Usage: man-test.sh MAN_PAGE HOST
# Exits 77 (skipped) when neither man nor groff is installed.
set -euo pipefail
page=$1 host=$2
fail=0

renderers=0
if command -v man >/dev/null; then
	renderers=$((renderers + 1))
	warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || {
		echo "FAIL: man could not render the page" >&2
		fail=1
	}
	if [[ -n $warnings ]]; then
		echo "FAIL: man --warnings:" >&2
		printf '%s\n' "$warnings" >&2
		fail=1
	fi
	# Piped, man writes plain text, without overstriking.
	text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null || true)
fi
if command -v groff >/dev/null; then
	renderers=$((renderers + 1))
	warnings=$(groff -man -ww -z -K utf8 "$page" 2>&1) || true
	if [[ -n $warnings ]]; then
		echo "FAIL: groff -ww:" >&2
		printf '%s\n' "$warnings" >&2
		fail=1
	fi
	[[ -n ${text:-} ]] || text=$(groff -man -Tutf8 -P-cbou -rLL=200n "$page" 2>/dev/null)
fi
if ((renderers == 0)); then
	echo "SKIP: neither man nor groff is installed (packages man-db, groff)"
	exit 77
fi

# The page documents what the host offers: every option of its usage text.
usage=$("$host" --help)
mapfile -t words < <(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
words+=(integrate Snipwell Dupwell Dropwell WELLKIT_BOOT WELLKIT_UI WELLKIT_INPUT WELLKIT_SCALE DISPLAY
	"EXIT STATUS" FILES EXAMPLES)
for word in "${words[@]}"; do
	if ! grep -q -F -- "$word" <<<"$text"; then
		echo "FAIL: the page does not mention $word" >&2
		fail=1
	fi
done
exit $fail
