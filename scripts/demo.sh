#!/usr/bin/env bash
# The walk-through: installs what is missing, builds Wellkit in build/ (the
# same build as scripts/test.sh), then shows the three add-ons at work on a
# sample folder of files (build/demo):
#
#   1. the sample files and their attributes (a comment, tags, the address a
#      download came from, and one binary attribute);
#   2. the add-ons started as programs, each offering to move itself into
#      the Tracker add-ons folder and being told "Move";
#   3. the resources an add-on carries (its signature, version and icons);
#   4. Dupwell (Copy) on one file: a real window when a display is there,
#      else (or when the display cannot be opened) the off-screen window
#      played by a short script that ticks two rows, edits one value and
#      presses Copy;
#   5. Dropwell (Paste) onto the other files;
#   6. what changed on each file, read back from the files.
#
# Usage: bash scripts/demo.sh [--headless] [--boot DIR] [--build DIR] [--work DIR]
#   --headless   never open a real window, even when a display is there
#   --boot DIR   install into this boot volume instead of a fresh demo one
#                in the sample folder (the user's own volume is untouched
#                unless it is named here); a relative DIR is taken from
#                the current folder
#   --build DIR  use this build folder as it is: no set-up, no build
#   --work DIR   make the sample folder here instead of build/demo; a
#                folder with files the walk-through did not make is refused
set -euo pipefail

headless=no
boot=
build=
work=
absolute() { if [[ $1 == /* ]]; then printf '%s' "$1"; else printf '%s/%s' "$PWD" "$1"; fi; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --headless) headless=yes; shift ;;
    --boot|--build|--work)
      [[ $# -ge 2 && -n "$2" ]] || { echo "demo.sh: $1 needs a folder" >&2; exit 2; }
      declare "${1#--}=$(absolute "$2")"; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
root=$PWD

if [[ -z "$build" ]]; then
  build=$root/build
  echo "Checking the Debian packages the build needs..."
  bash scripts/setup-debian.sh
  mkdir -p "$build"
  log=$build/demo-build.log
  echo "Building wellkit and the three add-ons in build/ (the first time takes a"
  echo "minute or two; the output goes to build/demo-build.log)..."
  # The options are the plain test run's (scripts/test.sh), so that the two
  # share one build.
  if ! { cmake -S . -B "$build" -DWELLKIT_WERROR=ON &&
         cmake --build "$build" -j "$(nproc)" --target wellkit Snipwell Dupwell Dropwell; } \
       >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "demo.sh: the build failed; the whole output is in $log" >&2
    exit 1
  fi
fi
wellkit=$build/bin/wellkit
for program in "$wellkit" "$build"/add-ons/{Snipwell,Dupwell,Dropwell}; do
  [[ -x "$program" ]] || { echo "demo.sh: $program is not built" >&2; exit 1; }
done

demo=${work:-$build/demo}
# Only a folder the walk-through made (it leaves a mark in it), an empty
# one or build/demo is emptied for a fresh run.
if [[ -n "$work" && -d "$demo" && ! -e "$demo/.wellkit-demo" && -n "$(ls -A "$demo")" ]]; then
  echo "demo.sh: $demo holds files the walk-through did not make; name a new folder" >&2
  exit 2
fi
rm -rf "$demo"
mkdir -p "$demo/files" "$demo/downloads" "$demo/state"
: > "$demo/.wellkit-demo"
export WELLKIT_BOOT=${boot:-$demo/boot}
tracker=$WELLKIT_BOOT/home/config/add-ons/Tracker
clipboard_store=$WELLKIT_BOOT/home/config/settings/wellkit/clipboard/system
files=(notes.txt photo.jpg report.txt)

# Step headings are bold on a terminal, plain text anywhere else.
if [[ -t 1 ]]; then
  step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
else
  step() { printf '\n== %s\n' "$*"; }
fi
# show COMMAND...: prints the command line, quoted as a shell takes it,
# and runs exactly that command, so that every line shown after a "$" is
# one that ran. show_err FILE COMMAND... does the same with the command's
# standard error going to FILE, which the line names.
print_command() { printf '$'; printf ' %q' "$@"; }
show() { print_command "$@"; printf '\n'; "$@"; }
show_err() {
  local file=$1
  shift
  print_command "$@"; printf ' 2> %q\n' "$file"
  "$@" 2>"$file"
}

# Saves the user. attributes of each sample file under the name $1: the
# values as getfattr shows them, and in hex to compare them byte for byte.
snapshot() {
  local f
  for f in "${files[@]}"; do
    getfattr --absolute-names -d -m '^user\.' "$demo/files/$f" 2>/dev/null |
      sed '1d;/^$/d' > "$demo/state/$1.$f.shown" || true
    getfattr --absolute-names -d -m '^user\.' -e hex "$demo/files/$f" 2>/dev/null |
      sed '1d;/^$/d' > "$demo/state/$1.$f.hex" || true
  done
}
# Prints the attributes of file $2 in snapshot $1, one a line, indented.
listing() {
  if [[ -s "$demo/state/$1.$2.shown" ]]; then
    sed 's/^/    /' "$demo/state/$1.$2.shown"
  else
    echo "    (no attributes)"
  fi
}
# The shown line of attribute $3 of file $2 in snapshot $1.
shown_value() { grep -m1 -F "$3=" "$demo/state/$1.$2.shown" | sed "s/^[^=]*=//"; }
# Prints what changed on file $3 between snapshots $1 and $2, one line an
# attribute; prints nothing when nothing changed.
changes() {
  local before=$demo/state/$1.$3.hex after=$demo/state/$2.$3.hex name line
  while IFS= read -r line; do
    name=${line%%=*}
    if ! grep -q -F "$name=" "$before"; then
      echo "    gained $name=$(shown_value "$2" "$3" "$name")"
    elif ! grep -q -x -F "$line" "$before"; then
      echo "    $name changed from $(shown_value "$1" "$3" "$name") to $(shown_value "$2" "$3" "$name")"
    fi
  done < "$after"
  while IFS= read -r line; do
    name=${line%%=*}
    grep -q -F "$name=" "$after" || echo "    lost $name=$(shown_value "$1" "$3" "$name")"
  done < "$before"
}
# The clipboard's store as a commit leaves it: a commit replaces the file,
# so a new inode means the clipboard was written.
clipboard_state() { stat -c '%i %s' "$clipboard_store" 2>/dev/null || echo none; }

step "1. A sample folder: ${demo#"$root"/}/files"
cd "$demo/files"
printf 'Quarterly figures\n' > report.txt
printf 'Meeting notes\n' > notes.txt
printf 'not really a picture\n' > photo.jpg
setfattr -n user.xdg.comment -v "Quarterly figures, second draft" report.txt
setfattr -n user.xdg.tags -v "work,finance" report.txt
setfattr -n user.xdg.origin.url -v "https://example.com/reports/q3.txt" report.txt
setfattr -n user.demo.thumbnail -v 0x89504e470d0a1a0a0000 report.txt
setfattr -n user.xdg.comment -v "Holiday, day one" photo.jpg
snapshot start
echo "Attributes (getfattr; the binary one shows as base64 \"0s...\"):"
for f in "${files[@]}"; do
  echo "  $f"
  listing start "$f"
done

step "2. Started as programs, the add-ons offer to move into the Tracker add-ons folder"
echo "(boot volume: $WELLKIT_BOOT; the offer is answered \"Move\", the about alert \"Oki\")"
printf '$ export WELLKIT_BOOT=%q\n' "$WELLKIT_BOOT"
printf 'answer 1\n' > "$demo/answer-move.txt"
cd "$demo"
for addon in Snipwell Dupwell Dropwell; do
  cp "$build/add-ons/$addon" "downloads/$addon"
  show env WELLKIT_UI=headless WELLKIT_INPUT=answer-move.txt "downloads/$addon"
  echo
done
moved=yes
for addon in Snipwell Dupwell Dropwell; do
  if [[ -f "$tracker/$addon" && ! -e "$demo/downloads/$addon" ]]; then
    echo "$addon moved: downloads/$addon is gone and the Tracker add-ons folder holds it."
  else
    echo "$addon did not move: it is not in $tracker." >&2
    moved=no
  fi
done
[[ $moved == yes ]] || { echo "demo.sh: the add-ons are not installed; stopping here" >&2; exit 1; }
show "$wellkit" --list

step "3. What an add-on carries: its resources"
show "$wellkit" --resources "$tracker/Dupwell" --png "$demo/icons"

step "4. Copy: Dupwell on report.txt"
cat > "$demo/copy-script.txt" <<'SCRIPT'
# tick two rows by their attributes' names, edit one value, show the window
tick xdg.comment
tick xdg.tags
set xdg.tags edited on the way
dump
press Copy
SCRIPT
play_script() { sed 's/^/    /' "$demo/copy-script.txt"; }
# Runs the Copy window on report.txt with the backend $1 and the demo's
# script, and repeats what it wrote on standard error before the window as
# the script's "dump" saw it (when the script played it): the backend's
# messages.
run_copy_window() {
  local messages
  show_err "$demo/copy-window.txt" \
    env WELLKIT_UI="$1" WELLKIT_INPUT="$demo/copy-script.txt" "$wellkit" Dupwell report.txt
  messages=$(sed '/^window "/,$d' "$demo/copy-window.txt")
  if [[ -n "$messages" ]]; then
    echo "wellkit said:"
    printf '%s\n' "$messages" | sed 's/^/    /'
  fi
}
show_dump() {
  local dump
  dump=$(sed -n '/^window "/,$p' "$demo/copy-window.txt")
  if [[ -n "$dump" ]]; then
    echo "The window as the script's \"dump\" saw it, just before Copy was pressed:"
    printf '%s\n' "$dump" | sed 's/^/    /'
  fi
}
cd "$demo/files"
clipboard_before=$(clipboard_state)
if [[ $headless == no && -n "${DISPLAY:-}" ]]; then
  echo "A window opens on display $DISPLAY: tick the attributes to copy, edit a value if"
  echo "you like, and press Copy (Cancel or the close box copies nothing)."
  # Should the display not open, the window runs off screen and the script
  # plays it; a real window never reads the script.
  run_copy_window fltk
  # Off screen, the backend says so, and the script's dump shows the window.
  if grep -q -e 'running headless$' -e '^window "' "$demo/copy-window.txt"; then
    echo "So no window appeared on $DISPLAY: the window ran off screen, and the demo's"
    echo "script played it:"
    play_script
  fi
else
  echo "No display (or --headless): the window stays off screen and this script plays it:"
  play_script
  run_copy_window headless
fi
show_dump
snapshot copied
echo
if [[ "$(clipboard_state)" == "$clipboard_before" ]]; then
  copied=no
  echo "The clipboard was not written: the window closed without Copy."
else
  copied=yes
  echo "The clipboard was written: Copy was pressed."
fi
report_changes=$(changes start copied report.txt)
if [[ -z "$report_changes" ]]; then
  echo "report.txt is as it was (Copy removes nothing)."
else
  echo "report.txt changed:"
  printf '%s\n' "$report_changes"
fi

step "5. Paste: Dropwell onto notes.txt and photo.jpg"
show "$wellkit" Dropwell notes.txt photo.jpg
snapshot pasted

step "6. What changed, read back from the files"
pasted=no
for f in notes.txt photo.jpg; do
  list=$(changes copied pasted "$f")
  if [[ -z "$list" ]]; then
    echo "$f: nothing changed"
  else
    pasted=yes
    echo "$f:"
    printf '%s\n' "$list"
  fi
done
if [[ $pasted == no ]]; then
  if [[ $copied == yes ]]; then
    echo "The clipboard held no pairs: no row was ticked when Copy was pressed."
  else
    echo "The clipboard held no pairs to paste."
  fi
fi
echo
echo "Every file's attributes now:"
for f in "${files[@]}"; do
  echo "  $f"
  listing pasted "$f"
done
echo
echo "Done. The sample folder is $demo; run this again to start afresh."
