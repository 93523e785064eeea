#!/usr/bin/env bash
# The walk-through: installs what is missing, builds Wellkit in build/, then
# shows the three add-ons at work on a sample folder of files (build/demo):
#
#   1. the sample files and their attributes (a comment, tags, the address a
#      download came from, and one binary attribute);
#   2. the add-ons started as programs, each offering to move itself into
#      the Tracker add-ons folder and being told "Move";
#   3. the resources an add-on carries (its signature, version and icons);
#   4. Dupwell (Copy) on one file: a real window when a display is there,
#      else the off-screen window driven by a short script that ticks two
#      rows, edits one value and presses Copy;
#   5. Dropwell (Paste) onto the other files;
#   6. every file's attributes afterwards.
#
# Usage: bash scripts/demo.sh [--headless] [--boot DIR]
#   --headless  never open a real window, even when a display is there
#   --boot DIR  install into this boot volume instead of a fresh demo one
#               in build/demo/boot (the user's own volume is untouched
#               unless it is named here)
set -euo pipefail
cd "$(dirname "$0")/.."

headless=no
boot=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --headless) headless=yes; shift ;;
    --boot)
      [[ $# -ge 2 ]] || { echo "demo.sh: --boot needs a folder" >&2; exit 2; }
      boot=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done

bash scripts/setup-debian.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target wellkit Snipwell Dupwell Dropwell >/dev/null

root=$PWD
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/files" "$demo/downloads"
export WELLKIT_BOOT=${boot:-$demo/boot}
wellkit=$root/build/bin/wellkit

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
show() { printf '$ %s\n' "$*"; "$@"; }
attributes() {
  for f in "$@"; do
    echo "--- ${f#"$demo"/}"
    getfattr --absolute-names -d -m '^user\.' "$f" 2>/dev/null | sed '1d;/^$/d' ||
      true
  done
}

step "1. A sample folder: build/demo/files"
cd "$demo/files"
printf 'Quarterly figures\n' > report.txt
printf 'Meeting notes\n' > notes.txt
printf 'not really a picture\n' > photo.jpg
setfattr -n user.xdg.comment -v "Quarterly figures, second draft" report.txt
setfattr -n user.xdg.tags -v "work,finance" report.txt
setfattr -n user.xdg.origin.url -v "https://example.com/reports/q3.txt" report.txt
setfattr -n user.demo.thumbnail -v 0x89504e470d0a1a0a0000 report.txt
setfattr -n user.xdg.comment -v "Holiday, day one" photo.jpg
echo "Attributes before (getfattr; the binary one shows as base64 \"0s...\"):"
attributes "$demo"/files/*

step "2. Started as programs, the add-ons offer to move into the Tracker add-ons folder"
echo "(boot volume: $WELLKIT_BOOT; the offer is answered \"Move\", the about alert \"Oki\")"
printf 'answer 1\n' > "$demo/answer-move.txt"
for addon in Snipwell Dupwell Dropwell; do
  cp "$root/build/add-ons/$addon" "$demo/downloads/$addon"
  echo "\$ downloads/$addon"
  WELLKIT_UI=headless WELLKIT_INPUT="$demo/answer-move.txt" "$demo/downloads/$addon"
  echo
done
echo "The move itself is silent; the Tracker add-ons folder now holds:"
ls -l "$WELLKIT_BOOT/home/config/add-ons/Tracker"
show "$wellkit" --list

step "3. What an add-on carries: its resources"
show "$wellkit" --resources "$WELLKIT_BOOT/home/config/add-ons/Tracker/Dupwell" --png "$demo/icons"

step "4. Copy: Dupwell on report.txt"
cd "$demo/files"
if [[ $headless == no && -n "${DISPLAY:-}" ]]; then
  echo "A window opens: tick the attributes to copy, edit a value if you like, press Copy."
  show "$wellkit" Dupwell report.txt
else
  cat > "$demo/copy-script.txt" <<'SCRIPT'
# tick the first and the third row, edit the third value, show the window
click aaa 0
click aaa 2
type attr 2 edited on the way
dump
# the Copy button (in the Copy build all four of these views are "about")
click about 3
SCRIPT
  echo "No display (or --headless): the window stays off screen and this script plays it:"
  sed 's/^/    /' "$demo/copy-script.txt"
  show env WELLKIT_UI=headless WELLKIT_INPUT="$demo/copy-script.txt" "$wellkit" Dupwell report.txt \
    2> "$demo/copy-window.txt"
  echo "The window as the script's \"dump\" saw it, just before Copy was pressed:"
  sed 's/^/    /' "$demo/copy-window.txt"
fi

step "5. Paste: Dropwell onto notes.txt and photo.jpg"
show "$wellkit" Dropwell notes.txt photo.jpg

step "6. Attributes afterwards"
echo "(the ticked pairs, one of them edited, now sit on notes.txt and photo.jpg;"
echo " photo.jpg's own comment was replaced; report.txt is unchanged: Copy removes nothing)"
attributes "$demo"/files/*
echo
echo "Done. The sample folder is $demo; run this again to start afresh."
