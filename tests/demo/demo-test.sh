#!/usr/bin/env bash
# Runs the walk-through on a finished build, in a temporary folder, with a
# display that cannot be opened and the relative boot volume "relboot",
# then checks what it says against the files as they are: the add-ons are
# installed in relboot below the folder it was started from (and nowhere
# else), the script played the window, and every change it reports (and
# every attribute it lists) is what the files hold.
#
# Usage: demo-test.sh SOURCE_DIR BUILD_DIR. Exits 77 (skipped) when the
# attribute tools are missing.
set -uo pipefail
source_dir=$1
build_dir=$2

for tool in getfattr setfattr; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian package attr)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/start" "$work/home" "$work/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number with no X server behind it.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
  display=$((display + 1))
done

cd "$work/start"
env -u WELLKIT_BOOT -u WELLKIT_UI -u WELLKIT_INPUT -u WELLKIT_FAULTS \
  HOME="$work/home" XDG_DATA_HOME="$work/data" DISPLAY=":$display" \
  bash "$source_dir/scripts/demo.sh" --build "$build_dir" --work "$work/demo" --boot relboot \
  </dev/null >"$work/out.txt" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "demo.sh exited with $status"
# The terminal's bold marks around step titles are left out.
sed -i 's/\x1b\[[0-9;]*m//g' "$work/out.txt"
out() { cat "$work/out.txt"; }
says() { grep -q -x -F -- "$1" "$work/out.txt" || fail "it does not say: $1"; }

# The boot volume is relboot in the folder the walk-through started from.
boot=$work/start/relboot
says "(boot volume: $boot; the offer is answered \"Move\", the about alert \"Oki\")"
for addon in Snipwell Dupwell Dropwell; do
  [[ -f "$boot/home/config/add-ons/Tracker/$addon" ]] || fail "$addon is not installed in $boot"
  [[ ! -e "$work/demo/downloads/$addon" ]] || fail "$addon is still in downloads"
  says "$addon moved: downloads/$addon is gone and the Tracker add-ons folder holds it."
done
[[ ! -e "$work/data/wellkit" && ! -e "$work/home/.local" ]] ||
  fail "something was written to the default boot volume"
[[ -f "$boot/home/config/settings/wellkit/clipboard/system" ]] ||
  fail "the clipboard is not in $boot"

# The display could not be opened: it says so, and the script played.
says "    wellkit: cannot open the X display \":$display\""
says "So no window appeared on :$display: the window ran off screen, and the demo's"
says "    click about 3"
says "The window as the script's \"dump\" saw it, just before Copy was pressed:"
says "The clipboard was written: Copy was pressed."

# The files hold what the script's Copy and the paste make of them, byte
# for byte (a pasted value ends in the platform's NUL).
names() { getfattr --absolute-names -d -m '^user\.' "$work/demo/files/$1" 2>/dev/null | sed -n 's/=.*//p' | sort | tr '\n' ' '; }
text_hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
check_value() {
  local got want
  got=$(getfattr --absolute-names -n "user.$2" -e hex "$work/demo/files/$1" 2>/dev/null | sed -n 's/^[^=]*=0x//p')
  want=$3
  [[ "$got" == "$want" ]] || fail "$1: user.$2 is $got, not $want"
}
comment=$(text_hex "Quarterly figures, second draft")
tags=$(text_hex "edited on the way")
for f in notes.txt photo.jpg; do
  [[ "$(names "$f")" == "user.xdg.comment user.xdg.tags " ]] || fail "$f holds $(names "$f")"
  check_value "$f" xdg.comment "${comment}00"
  check_value "$f" xdg.tags "${tags}00"
done
[[ "$(names report.txt)" == "user.demo.thumbnail user.xdg.comment user.xdg.origin.url user.xdg.tags " ]] ||
  fail "report.txt holds $(names report.txt)"
check_value report.txt xdg.comment "$comment"
check_value report.txt xdg.tags "$(text_hex "work,finance")"
check_value report.txt demo.thumbnail 89504e470d0a1a0a0000

# What it says changed is what changed, and its closing listing is what
# the files hold now.
section6=$(out | sed -n '/^== 6\./,/^Every file/p')
expected6='== 6. What changed, read back from the files
notes.txt:
    gained user.xdg.comment="Quarterly figures, second draft"
    gained user.xdg.tags="edited on the way"
photo.jpg:
    user.xdg.comment changed from "Holiday, day one" to "Quarterly figures, second draft"
    gained user.xdg.tags="edited on the way"

Every file'"'"'s attributes now:'
[[ "$section6" == "$expected6" ]] || fail "step 6 says:
$section6"
says "report.txt is as it was (Copy removes nothing)."
listing=$(out | sed -n '/^Every file/,/^$/p' | sed '1d;/^$/d')
actual=$(cd "$work/demo/files" && for f in notes.txt photo.jpg report.txt; do
  echo "  $f"
  lines=$(getfattr -d -m '^user\.' "$f" 2>/dev/null | sed '1d;/^$/d')
  if [[ -n "$lines" ]]; then printf '%s\n' "$lines" | sed 's/^/    /'; else echo "    (no attributes)"; fi
done)
[[ "$listing" == "$actual" ]] || fail "its closing listing is
$listing
but the files hold
$actual"

if [[ $failures -gt 0 ]]; then
  echo "--- the walk-through's output:"
  out
  exit 1
fi
echo "The walk-through's statements match the files."
