#!/usr/bin/env bash
# The add-ons' entries in the real file managers. For each manager asked
# for it makes a private home, installs Dropwell, puts a pair on the
# clipboard with Dupwell, runs `wellkit integrate`, checks what it says of
# the manager, and starts the manager under a private Xvfb with openbox on
# a folder of fixture files: one named with a space and quotes,
# one with a '%', one with a line end, and one more. It selects the first
# three with the keyboard (after a click into the view where a manager
# needs one), opens the context menu with Shift-F10 or the Menu key,
# chooses Dropwell, and checks that the add-on's log holds exactly one run,
# on three files, whose trace is the expected one, that exactly those
# three files got the pair, and that the desktop was told so: the test's
# notification recorder plays the notification service in the manager's
# D-Bus session. Each manager runs in a D-Bus session and a
# process group of its own, ended with its X server when it is done.
#
# A manager that reads entries from $XDG_DATA_DIRS (Nemo, Dolphin, Caja,
# PCManFM-Qt) is tried twice: with the entries integrate writes into the
# private home, and with the entries a package installs (written by the
# build's wellkit-installed-entries into a private share folder put first
# in XDG_DATA_DIRS, Dropwell's only, so the menu holds the same one entry),
# where integrate must write none of its own for it. The entry must carry
# its label, "Paste Attributes", and Dropwell's name in its tooltip; the
# open menu of a GTK manager (Thunar, Caja, Nemo) must show the label, as
# read through the accessibility bus (menu-labels.py); for Caja,
# caja-actions-print shows the label and tooltip as Caja-Actions reads
# them. A manager whose folder in /usr/share holds the entries of a
# wellkit package installed on the machine is skipped: they would show
# beside the test's own.
#
# Usage: tests/filemanagers/run.sh --build DIR [--keep DIR] [all | MANAGER...]
#   MANAGER  thunar, pcmanfm-qt, caja, nemo, nautilus or dolphin; named
#            ones that are not installed fail
#   all      every one of the six that is installed
#   (none)   those of thunar, pcmanfm-qt and caja that are installed: the
#            ones CI installs (the others' menus change between releases,
#            so they run on demand)
#   --keep   keep each manager's folder (screenshots, logs) under DIR
#
# It installs nothing. Exit status: 0 when every manager tried passed, 1
# when one failed, 77 when none could be tried (the reason is printed).
# Every wait is bounded; a manager that does not come up fails.
set -uo pipefail

build=
keep=
managers=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -*) echo "usage: $0 --build DIR [--keep DIR] [MANAGER...]" >&2; exit 2 ;;
    *) managers+=("$1"); shift ;;
  esac
done
if [[ -z "$build" ]]; then
  echo "usage: $0 --build DIR [--keep DIR] [MANAGER...]" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
wellkit=$build/bin/wellkit
# The notification service of each manager's session (NotificationRecorder.cpp).
recorder=$build/bin/notification_recorder
installed_entries=$build/bin/wellkit-installed-entries
for f in "$wellkit" "$build/add-ons/Dropwell" "$build/add-ons/Dupwell" "$installed_entries" \
    "$build/install-icons/Dupwell-BEOS_L_STD_ICON.png" "$recorder"; do
  if [[ ! -r $f ]]; then
    echo "SKIP: $f is not built"
    exit 77
  fi
done

# The program each manager is, and its Debian package.
declare -A program=([thunar]=thunar [pcmanfm-qt]=pcmanfm-qt [caja]=caja [nemo]=nemo
                    [nautilus]=nautilus [dolphin]=dolphin)
declare -A package=([thunar]=thunar [pcmanfm-qt]=pcmanfm-qt [caja]="caja caja-actions"
                    [nemo]=nemo [nautilus]=nautilus [dolphin]=dolphin)
# The name integrate's report gives it, and the folder of $XDG_DATA_DIRS
# it reads installed entries from (none for Thunar and Nautilus).
declare -A title=([thunar]=Thunar [pcmanfm-qt]=PCManFM-Qt [caja]=Caja [nemo]=Nemo
                  [nautilus]=Nautilus [dolphin]=Dolphin)
declare -A installed_folder=([pcmanfm-qt]=file-manager/actions [caja]=file-manager/actions
                             [nemo]=nemo/actions [dolphin]=kio/servicemenus)
label="Paste Attributes"
# The managers whose open menu is read back through the accessibility bus
# (AT-SPI) for the entry's label: the GTK ones. Qt's context menus are not
# on that bus, so for PCManFM-Qt and Dolphin the label is checked in the
# entry they read.
declare -A screen_labels=([thunar]=1 [caja]=1 [nemo]=1)
here=$(cd "$(dirname "$0")" && pwd)
atspi=/usr/bin/python3
if ! "$atspi" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
  atspi=
  echo "note: the menus' labels are not read from the screen (Debian packages python3-gi, gir1.2-atspi-2.0)"
fi
named=yes
if [[ ${#managers[@]} -eq 0 ]]; then
  named=no
  managers=(thunar pcmanfm-qt caja)
elif [[ ${#managers[@]} -eq 1 && ${managers[0]} == all ]]; then
  named=no
  managers=(thunar pcmanfm-qt caja nemo nautilus dolphin)
fi

missing=()
for tool in Xvfb openbox xdotool dbus-run-session setfattr getfattr; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIP: missing ${missing[*]} (Debian packages xvfb openbox xdotool dbus attr)"
  exit 77
fi

# The steps that select the first three files and choose Dropwell from the
# context menu, found by trying each manager (the entry's place in the menu
# is each manager's own): key names for xdotool, "click-view" (a click into
# the empty part of the folder's view, for a manager that takes keys only
# then) and "click-menu DX DY" (a click at that offset into the newest
# window of the manager: a menu that takes no keys).
steps_for() {
  case $1 in
    thunar) echo "ctrl+a Home shift+Right shift+Right shift+F10 Up Up Return" ;;
    pcmanfm-qt) echo "ctrl+a Home shift+Right shift+Right Menu Down Down Down Down Down Down Down Return" ;;
    # Caja-Actions puts the entries into a submenu of its own.
    caja) echo "ctrl+a Home shift+Right shift+Right shift+F10 Up Up Right Return" ;;
    nemo) echo "ctrl+a Home shift+Right shift+Right shift+F10 Down Down Return" ;;
    # The Scripts submenu, by its mnemonic; its popover takes no keys.
    nautilus) echo "click-view Home shift+Right shift+Right shift+F10 s click-menu 70 76" ;;
    dolphin) echo "click-view ctrl+a ctrl+End ctrl+space Menu Up Up Return" ;;
  esac
}

# What Dropwell writes for three files, after the log's first line.
expected_trace() {
  local one="LOCK()
clipper is not NULL. Good.
Unlock()
BMessage: what =  (0x0, or 0)
    entry Korvendal-Wellkit-name, type='CSTR', c=1, size= 8, data[0]: \"fm.note\"
    entry Korvendal-Wellkit-value, type='CSTR', c=1, size=19, data[0]: \"pasted by the menu\"
Written: 'fm.note'	'pasted by the menu'	19 written bytes."
  printf '\nDropwell -- process_refs()\nBMessage contains 3 refs.\n%s\n%s\n%s\n\n' "$one" "$one" "$one"
}

pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pids=()
}
trap stop_all EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Runs one manager with the entries of `mode` (user or installed); prints
# what went wrong and returns 1 on failure.
try_manager() {
  local manager=$1 root=$2 mode=$3
  local files=$root/files
  trap stop_all EXIT
  mkdir -p "$root"/{home,data,config,state,cache,runtime,boot,src,files}
  chmod 700 "$root/runtime"
  export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config
  export XDG_STATE_HOME=$root/state XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime
  export XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share
  if [[ $mode == installed ]]; then
    export XDG_DATA_DIRS=$root/share:$XDG_DATA_DIRS
    if ! "$installed_entries" "$wellkit" "$root/share" >"$root/installed.log" 2>&1; then
      echo "$manager: wellkit-installed-entries failed:"; cat "$root/installed.log"; return 1
    fi
    find "$root/share" -type f ! -name 'wellkit.Dropwell.*' -delete
    # The icon the package installs for them.
    local side
    for side in 16 32; do
      mkdir -p "$root/share/icons/hicolor/${side}x$side/apps"
      cp "$build/install-icons/Dupwell-BEOS_$([[ $side == 16 ]] && echo M || echo L)_STD_ICON.png" \
        "$root/share/icons/hicolor/${side}x$side/apps/wellkit.png"
    done
  fi
  export WELLKIT_BOOT=$root/boot WELLKIT_UI=headless
  unset WELLKIT_INPUT WELLKIT_FAULTS SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
  export NO_AT_BRIDGE=1 GTK_A11Y=none QT_ACCESSIBILITY=0 LC_ALL=C.UTF-8
  # The GTK managers' menus are read through the accessibility bus.
  if [[ -n ${screen_labels[$manager]:-} && -n $atspi ]]; then
    unset NO_AT_BRIDGE GTK_A11Y
  fi

  local tracker=$root/boot/home/config/add-ons/Tracker
  mkdir -p "$tracker"
  cp "$build/add-ons/Dropwell" "$tracker/Dropwell"
  printf 'x\n' > "$root/src/source"
  setfattr -n user.fm.note -v "pasted by the menu" "$root/src/source"
  printf 'click aaa 0\nclick about 3\n' > "$root/copy.txt"
  if ! WELLKIT_INPUT=$root/copy.txt "$wellkit" "$build/add-ons/Dupwell" "$root/src/source" \
      > "$root/copy.log" 2>&1; then
    echo "$manager: the copy that fills the clipboard failed:"
    cat "$root/copy.log"
    return 1
  fi
  "$wellkit" integrate > "$root/integrate.log" 2>&1 || {
    echo "$manager: wellkit integrate failed:"; cat "$root/integrate.log"; return 1; }
  if ! grep -q "^${title[$manager]} (installed): " "$root/integrate.log"; then
    echo "$manager: integrate does not say it is installed:"; cat "$root/integrate.log"; return 1
  fi
  local folder=${installed_folder[$manager]:-} entry
  if [[ $mode == installed ]]; then
    if ! grep -q -x -F "  installed with wellkit in $root/share/$folder" "$root/integrate.log"; then
      echo "$manager: integrate does not name the installed entries:"; cat "$root/integrate.log"
      return 1
    fi
    if compgen -G "$XDG_DATA_HOME/$folder/wellkit-*" >/dev/null; then
      echo "$manager: integrate wrote entries beside the installed ones:" "$XDG_DATA_HOME/$folder"/*
      return 1
    fi
  fi
  # The label and the tooltip in the entry the manager reads.
  case $manager in
    thunar) entry=$XDG_CONFIG_HOME/Thunar/uca.xml ;;
    nautilus) entry=$XDG_DATA_HOME/nautilus/scripts/$label ;;
    *) if [[ $mode == installed ]]; then
         entry=$(echo "$root/share/$folder/wellkit.Dropwell."*)
       else
         entry=$(echo "$XDG_DATA_HOME/$folder/wellkit-Dropwell."*)
       fi ;;
  esac
  if [[ $manager != nautilus ]] && ! grep -q -e "^Name=$label\$" -e "<name>$label</name>" "$entry"; then
    echo "$manager: $entry is not labelled \"$label\""; return 1
  fi
  if ! grep -q "Dropwell: " "$entry" 2>/dev/null; then
    echo "$manager: $entry does not name Dropwell in its tooltip or comment"; return 1
  fi
  if [[ $manager == caja ]]; then
    local id=wellkit-Dropwell
    [[ $mode == installed ]] && id=wellkit.Dropwell
    dbus-run-session -- caja-actions-print -i "$id" >"$root/caja-actions-print.log" 2>&1
    if ! grep -q -x -F "Name[C]=$label" "$root/caja-actions-print.log" ||
        ! grep -q "^Tooltip\[C\]=Dropwell: " "$root/caja-actions-print.log"; then
      echo "caja: Caja-Actions does not read the label and tooltip of $id:"
      cat "$root/caja-actions-print.log"
      return 1
    fi
  fi

  local chosen=("$files/it's a \"name\"" "$files/100% sure.txt" "$files/line
end")
  local f
  for f in "${chosen[@]}" "$files/other"; do printf 'x\n' > "$f"; done

  # A display of its own, and a window manager for the focus.
  local fifo=$root/display
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" \
    >"$root/xvfb.log" 2>&1 </dev/null &
  pids+=($!)
  local number
  if ! read -r -t 30 number <"$fifo"; then
    echo "$manager: Xvfb did not start"
    return 1
  fi
  export DISPLAY=:$number
  setsid openbox >"$root/openbox.log" 2>&1 </dev/null &
  pids+=($!)
  wait_for 100 xdotool search --class openbox || true

  # The session's address goes to a file, for reading the menus, and the
  # recorder owns the notification service's name in it before the manager
  # comes up.
  (cd "$files" && exec setsid dbus-run-session -- sh -c \
    'printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$0" && "$1" "$2" >"$3" 2>&1 &
     for _ in $(seq 50); do grep -q ready "$3" && break; sleep 0.1; done; shift 3; exec "$@"' \
    "$root/bus" "$recorder" "$root/notifications.txt" "$root/recorder.log" \
    "${program[$manager]}" "$files") \
    >"$root/manager.log" 2>&1 </dev/null &
  pids+=($!)
  # Its window shows the folder's name in its title.
  local window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "files" 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    command -v import >/dev/null && import -window root "$root/no-window.png" 2>/dev/null
    echo "$manager: no window showed the folder within 30 s; see no-window.png"
    return 1
  fi
  sleep 2 # the folder's listing fills in after the window shows
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.5
  local steps step
  read -r -a steps <<<"$(steps_for "$manager")"
  for ((i = 0; i < ${#steps[@]}; i++)); do
    step=${steps[i]}
    if [[ $step == Return || $step == click-menu ]] && command -v import >/dev/null; then
      import -window root "$root/menu.png" 2>/dev/null
    fi
    if [[ $step == Return && -n ${screen_labels[$manager]:-} && -n $atspi ]]; then
      if ! DBUS_SESSION_BUS_ADDRESS=$(cat "$root/bus") "$atspi" "$here/menu-labels.py" "$label" \
          >"$root/menu-labels.txt" 2>&1; then
        echo "$manager: the open menu shows no \"$label\"; it shows:"
        cat "$root/menu-labels.txt"
        return 1
      fi
    fi
    case $step in
      click-view)
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + WIDTH * 85 / 100)) $((Y + HEIGHT * 80 / 100)) click 1 ;;
      click-menu)
        local menu
        menu=$(xdotool search --onlyvisible --class "${program[$manager]}" 2>/dev/null |
          grep -vx "$window" | tail -1)
        if [[ -z $menu ]]; then
          echo "$manager: no menu window to click; see menu.png"
          return 1
        fi
        eval "$(xdotool getwindowgeometry --shell "$menu")"
        xdotool mousemove $((X + steps[i + 1])) $((Y + steps[i + 2])) click 1
        i=$((i + 2)) ;;
      *) xdotool key --clearmodifiers "$step" ;;
    esac
    sleep 0.4
  done

  local log=$root/state/wellkit/Dropwell.log
  if ! wait_for 200 grep -q "^Written: " "$log"; then
    command -v import >/dev/null && import -window root "$root/after.png" 2>/dev/null
    echo "$manager: Dropwell did not run within 20 s; see menu.png and after.png"
    return 1
  fi
  # A second run, as a manager that runs the entry once per file starts,
  # would begin within this time.
  sleep 3
  local failed=0
  local runs
  runs=$(grep -c "^wellkit: .*: Dropwell on " "$log")
  if [[ $runs -ne 1 ]]; then
    echo "$manager: $runs runs instead of one:"
    grep "^wellkit: .*: Dropwell on " "$log"
    failed=1
  elif ! head -1 "$log" | grep -q "^wellkit: .* UTC: Dropwell on 3 selected, process [0-9]*, "; then
    echo "$manager: the run was not on three files: $(head -1 "$log")"
    failed=1
  elif ! diff <(expected_trace) <(tail -n +2 "$log") >"$root/trace.diff"; then
    echo "$manager: Dropwell's trace differs from the expected one:"
    cat "$root/trace.diff"
    failed=1
  fi
  # The paste told the desktop what it did.
  local told="Dropwell|wellkit-Dropwell|Pasted 1 attribute onto 3 files|"
  if [[ $failed -eq 0 ]] && ! wait_for 50 grep -qxF "$told" "$root/notifications.txt"; then
    echo "$manager: the notification was not \"$told\" but:"
    cat "$root/notifications.txt" 2>/dev/null
    failed=1
  fi
  for f in "${chosen[@]}"; do
    # The value as written: with its terminating NUL.
    if ! getfattr --only-values -n user.fm.note "$f" 2>/dev/null |
        cmp -s - <(printf 'pasted by the menu\0'); then
      echo "$manager: the pair did not land on $(printf %q "${f##*/}")"
      failed=1
    fi
  done
  if getfattr -n user.fm.note "$files/other" >/dev/null 2>&1; then
    echo "$manager: the pair landed on a file that was not selected"
    failed=1
  fi
  return $failed
}

status=0
tried=0
summary=()
for manager in "${managers[@]}"; do
  if [[ -z ${program[$manager]:-} ]]; then
    echo "unknown file manager $manager (thunar, pcmanfm-qt, caja, nemo, nautilus, dolphin)" >&2
    exit 2
  fi
  if ! command -v "${program[$manager]}" >/dev/null 2>&1; then
    if [[ $named == yes ]]; then
      echo "$manager: not installed (Debian package ${package[$manager]})"
      status=1
    else
      summary+=("$manager: skipped, not installed (Debian package ${package[$manager]})")
    fi
    continue
  fi
  if [[ $manager == caja ]] && ! compgen -G "/usr/lib/*/caja/extensions-2.0/libcaja-actions-menu.so" >/dev/null; then
    summary+=("caja: skipped, it shows no file-manager actions without caja-actions")
    [[ $named == yes ]] && status=1
    continue
  fi
  folder=${installed_folder[$manager]:-}
  if [[ -n $folder ]] && compgen -G "/usr/share/$folder/wellkit.*" >/dev/null; then
    # Its entries would show beside the test's own.
    summary+=("$manager: skipped, a wellkit package installed here has entries in /usr/share/$folder")
    [[ $named == yes ]] && status=1
    continue
  fi
  tried=$((tried + 1))
  modes=(user)
  [[ -n ${installed_folder[$manager]:-} ]] && modes+=(installed)
  for mode in "${modes[@]}"; do
    root=$(mktemp -d "${TMPDIR:-/tmp}/wellkit-fm-$manager.XXXXXX")
    if (try_manager "$manager" "$root" "$mode"); then
      summary+=("$manager $(dpkg-query -W -f='${Version}' "${package[$manager]%% *}" 2>/dev/null), $mode entries: passed")
    else
      summary+=("$manager, $mode entries: FAILED")
      status=1
    fi
    if [[ -n $keep ]]; then
      mkdir -p "$keep" && rm -rf "${keep:?}/$manager-$mode" && mv "$root" "$keep/$manager-$mode"
    else
      rm -rf "$root"
    fi
  done
done
[[ ${#summary[@]} -eq 0 ]] || printf '%s\n' "${summary[@]}"
[[ -n $keep ]] && echo "each manager's folder (logs, screenshots) is under $keep"
if [[ $tried -eq 0 && $status -eq 0 ]]; then
  echo "SKIP: no file manager to try is installed (thunar, pcmanfm-qt, caja, ...)"
  exit 77
fi
exit $status
