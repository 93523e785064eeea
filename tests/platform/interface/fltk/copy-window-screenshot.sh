#!/usr/bin/env bash
# Takes the README's pictures of the Copy window: a private Xvfb with openbox
# as the window manager, a sample file with three string attributes, the
# host running Dupwell on it with the on-screen backend, one row ticked; the
# picture holds the window with openbox's frame. With a DPI other than 96
# the screen is that much larger and publishes Xft.dpi as a desktop does
# (as xrdb would: the RESOURCE_MANAGER property of the root window), so
# that openbox and the window draw at its scale. Needs Xvfb, openbox,
# xdotool, xprop, xwininfo, ImageMagick's import and setfattr
# (scripts/setup-debian.sh --ci installs them).
# Usage: tests/platform/interface/fltk/copy-window-screenshot.sh [BUILD_DIR] [OUTPUT_PNG] [DPI]
#   (DPI 192 and OUTPUT_PNG docs/copy-window-2x.png give the README's second picture)
set -euo pipefail
cd "$(dirname "$0")/../../../.."
build=${1:-build}
output=${2:-docs/copy-window.png}
dpi=${3:-96}
[[ "$dpi" =~ ^[1-9][0-9]*$ ]] || { echo "DPI must be a whole number, such as 192" >&2; exit 2; }
# Lengths of the window at scale 1, in the screen's pixels at this DPI.
scaled() { echo $(( ($1 * dpi + 48) / 96 )); }
for tool in Xvfb openbox xdotool xprop xwininfo import setfattr; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x "$build/bin/wellkit" && -x "$build/add-ons/Dupwell" ]] || {
  echo "build the host and Dupwell in $build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
wm_pid=
host_pid=
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it chose to the pipe. It keeps what is
# set on its root window when the last client leaves (-noreset).
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "$(scaled 640)x$(scaled 400)x24" -nolisten tcp -noreset \
  3>"$work/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 30 number <"$work/displayfd"
export DISPLAY=":$number"
[[ "$dpi" == 96 ]] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"

# openbox, with a home of its own; it has started once it names itself on
# the root window, and takes windows a moment later.
mkdir -p "$work/wm-home"
HOME="$work/wm-home" XDG_CONFIG_HOME="$work/wm-home/.config" \
  XDG_CACHE_HOME="$work/wm-home/.cache" openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 150); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.2
done
sleep 1

mkdir -p "$work/files" "$work/home" "$work/boot/home/config/settings"
sample="$work/files/holiday-notes.txt"
echo "Three days by the sea." >"$sample"
# Attribute values carry their terminating NUL, as the platform writes them.
setfattr -n user.Author -v "0x$(printf 'Ann Lee' | od -An -tx1 | tr -d ' \n')00" "$sample"
setfattr -n user.Comment -v "0x$(printf 'Written on the train' | od -An -tx1 | tr -d ' \n')00" "$sample"
setfattr -n user.Title -v "0x$(printf 'Holiday notes' | od -An -tx1 | tr -d ' \n')00" "$sample"

WELLKIT_UI=fltk WELLKIT_BOOT="$work/boot" HOME="$work/home" XDG_DATA_HOME="$work/home" \
  "$build/bin/wellkit" --folder "$work/files" "$build/add-ons/Dupwell" "$sample" >/dev/null &
host_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Attribute Copy$' | head -1)
# Where openbox has put the content, below its title bar.
left=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
top=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
# Tick the Comment row (row 1), so that its value is editable in the picture.
xdotool mousemove $((left + $(scaled 350))) $((top + $(scaled 80))) click 1
# Then the pointer rests outside the window.
xdotool mousemove "$(scaled 600)" "$(scaled 380)"
# The window's thread and the UI thread answer within a moment; the picture
# is not part of any test.
sleep 1
mkdir -p "$(dirname "$output")"
import -frame -window "$window" "$output"
echo "wrote $output"
