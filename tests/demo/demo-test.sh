#!/usr/bin/env bash
# Runs the walk-through on a finished build, in a temporary folder, with
# the relative boot volume "relboot", then checks what it says against the
# files as they are: the add-ons are installed in relboot below the folder
# it was started from (and nowhere else), and every change it reports (and
# every attribute it lists) is what the files hold.
#
# Usage: demo-test.sh SOURCE_DIR BUILD_DIR MODE, where MODE is
#   no-display  DISPLAY names a display that cannot be opened: the
#               walk-through must say so, and its script plays the window
#               and presses Copy;
#   cancel      a private Xvfb shows the real window, and Cancel is clicked
#               in it: the walk-through must say that nothing was copied or
#               pasted.
# Exits 77 (skipped) when a tool it needs is missing.
set -uo pipefail
source_dir=$1
build_dir=$2
mode=$3

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "SKIP: $1 is not installed (Debian package $2)"
    exit 77
  fi
}
need getfattr attr
need setfattr attr
if [[ $mode == cancel ]]; then
  need Xvfb xvfb
  need xdotool xdotool
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -z "$xvfb_pid" ]] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/start" "$work/home" "$work/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [[ $mode == cancel ]]; then
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/displayfd" \
    >/dev/null 2>&1 </dev/null &
  xvfb_pid=$!
  if ! read -r -t 30 display <"$work/displayfd"; then
    echo "SKIP: Xvfb did not start"
    exit 77
  fi
else
  # A display number with no X server behind it.
  display=99
  while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
  done
fi

cd "$work/start"
env -u WELLKIT_BOOT -u WELLKIT_UI -u WELLKIT_INPUT -u WELLKIT_FAULTS \
  HOME="$work/home" XDG_DATA_HOME="$work/data" DISPLAY=":$display" \
  bash "$source_dir/scripts/demo.sh" --build "$build_dir" --work "$work/demo" --boot relboot \
  </dev/null >"$work/out.txt" 2>&1 &
demo_pid=$!
if [[ $mode == cancel ]]; then
  # The Cancel button's middle, from the window's top left corner.
  window=$(DISPLAY=":$display" timeout 120 xdotool search --sync --onlyvisible --name '^Attribute Copy$' |
           head -1)
  if [[ -n "$window" ]]; then
    eval "$(DISPLAY=":$display" xdotool getwindowgeometry --shell "$window")"
    DISPLAY=":$display" xdotool mousemove $((X + 275)) $((Y + 140)) click 1
  else
    fail "the Copy window never appeared"
    kill "$demo_pid"
  fi
fi
wait "$demo_pid"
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

# The command lines it shows, in order: each one is the command that ran,
# quoted as a shell takes it, so that pasting it does the same again.
wellkit=$build_dir/bin/wellkit
expected_commands="\$ export WELLKIT_BOOT=$boot
\$ env WELLKIT_UI=headless WELLKIT_INPUT=answer-move.txt downloads/Snipwell
\$ env WELLKIT_UI=headless WELLKIT_INPUT=answer-move.txt downloads/Dupwell
\$ env WELLKIT_UI=headless WELLKIT_INPUT=answer-move.txt downloads/Dropwell
\$ $wellkit --list
\$ $wellkit --resources $boot/home/config/add-ons/Tracker/Dupwell --png $work/demo/icons
\$ env WELLKIT_UI=fltk WELLKIT_INPUT=$work/demo/copy-script.txt $wellkit Dupwell report.txt 2> $work/demo/copy-window.txt
\$ $wellkit Dropwell notes.txt photo.jpg"
commands=$(grep '^\$ ' "$work/out.txt" || true)
[[ "$commands" == "$expected_commands" ]] || fail "the command lines it shows are
$commands
not
$expected_commands"

# What every file holds now, as the closing listing must show it.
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

# The files byte for byte (a pasted value ends in the platform's NUL).
names() { getfattr --absolute-names -d -m '^user\.' "$work/demo/files/$1" 2>/dev/null | sed -n 's/=.*//p' | sort | tr '\n' ' '; }
text_hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
check_value() {
  local got
  got=$(getfattr --absolute-names -n "user.$2" -e hex "$work/demo/files/$1" 2>/dev/null | sed -n 's/^[^=]*=0x//p')
  [[ "$got" == "$3" ]] || fail "$1: user.$2 is $got, not $3"
}
[[ "$(names report.txt)" == "user.demo.thumbnail user.xdg.comment user.xdg.origin.url user.xdg.tags " ]] ||
  fail "report.txt holds $(names report.txt)"
check_value report.txt xdg.comment "$(text_hex "Quarterly figures, second draft")"
check_value report.txt xdg.tags "$(text_hex "work,finance")"
check_value report.txt demo.thumbnail 89504e470d0a1a0a0000
says "report.txt is as it was (Copy removes nothing)."
section6=$(out | sed -n '/^== 6\./,/^Every file/p')

if [[ $mode == no-display ]]; then
  # It says the display could not be opened, and the script played.
  says "    wellkit: cannot open the X display \":$display\""
  says "So no window appeared on :$display: the window ran off screen, and the demo's"
  says "    press Copy"
  says "The window as the script's \"dump\" saw it, just before Copy was pressed:"
  says "The clipboard was written: Copy was pressed."
  [[ -f "$boot/home/config/settings/wellkit/clipboard/system" ]] ||
    fail "the clipboard is not in $boot"
  comment=$(text_hex "Quarterly figures, second draft")
  tags=$(text_hex "edited on the way")
  for f in notes.txt photo.jpg; do
    [[ "$(names "$f")" == "user.xdg.comment user.xdg.tags " ]] || fail "$f holds $(names "$f")"
    check_value "$f" xdg.comment "${comment}00"
    check_value "$f" xdg.tags "${tags}00"
  done
  expected6='== 6. What changed, read back from the files
notes.txt:
    gained user.xdg.comment="Quarterly figures, second draft"
    gained user.xdg.tags="edited on the way"
photo.jpg:
    user.xdg.comment changed from "Holiday, day one" to "Quarterly figures, second draft"
    gained user.xdg.tags="edited on the way"

Every file'"'"'s attributes now:'
else
  # The real window was shown and cancelled: nothing was copied or pasted.
  grep -q 'So no window appeared' "$work/out.txt" && fail "it says no window appeared"
  says "The clipboard was not written: the window closed without Copy."
  [[ "$(names notes.txt)" == "" ]] || fail "notes.txt holds $(names notes.txt)"
  [[ "$(names photo.jpg)" == "user.xdg.comment " ]] || fail "photo.jpg holds $(names photo.jpg)"
  check_value photo.jpg xdg.comment "$(text_hex "Holiday, day one")"
  expected6='== 6. What changed, read back from the files
notes.txt: nothing changed
photo.jpg: nothing changed
The clipboard held no pairs to paste.

Every file'"'"'s attributes now:'
fi
[[ "$section6" == "$expected6" ]] || fail "step 6 says:
$section6"

if [[ $failures -gt 0 ]]; then
  echo "--- the walk-through's output:"
  out
  exit 1
fi
echo "The walk-through's statements match the files."
