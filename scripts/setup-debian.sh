#!/usr/bin/env bash
# Installs the Debian packages a Wellkit command needs, when any is
# missing: directly as root, else through sudo, else it names them and
# stops. While another apt or dpkg holds the package manager's lock, it
# says so and waits (up to 15 minutes) instead of failing.
#
# Usage: scripts/setup-debian.sh [--test|--ci|--package|--fuzz|--bench]
#   (none)   what building Wellkit and the walk-through need, and
#            nothing more: `cmake -S . -B build` then configures without
#            the tests, saying what they would need;
#   --test   adds what the plain test run needs: GoogleTest and GLib to
#            build the tests, the X server and its tools for the window
#            tests, tmux for the terminal tests, the validators of the
#            file-manager entries, the D-Bus daemon of the notification
#            test, what the install tests use (dpkg-dev, lintian, man) and
#            clang-format for the style check;
#   --ci     adds to --test what the full run (test.sh --all) needs: clang
#            for the fuzzers, the file managers that the real-manager test
#            drives with the window manager it runs them under, and
#            mmdebstrap for the fresh-machine test;
#   --package  adds what making the Debian package needs (scripts/package.sh);
#   --fuzz   adds clang alone (scripts/fuzz.sh);
#   --bench  adds what the benchmarks compare against and run under.
set -euo pipefail

# One group of packages a line, named for what needs it. A library that
# the programs link belongs in build; one that only the tests link, in
# test_libraries (a package named in two groups is installed once).
build=(build-essential cmake pkg-config libfltk1.3-dev libexpat1-dev libglib2.0-dev attr)
test_libraries=(libgtest-dev libgmock-dev libglib2.0-dev)
test_windows=(xvfb xdotool x11-utils imagemagick openbox)
test_terminal=(tmux)
test_menus=(desktop-file-utils libxml2-utils dbus-daemon)
test_install=(dpkg-dev lintian man-db groff-base)
test_style=(clang-format)
package=(dpkg-dev)
fuzz=(clang libclang-rt-14-dev)
fresh_machine=(mmdebstrap)
bench=(xvfb xdotool x11-utils zenity)
# Installed without what they recommend, as they were tried: recommended
# packages add entries to the menus that tests/filemanagers/run.sh walks,
# which reads the menus' labels through the accessibility bus (at-spi2-core,
# and GLib's Atspi binding for Python).
file_managers=(thunar pcmanfm-qt caja caja-actions openbox dbus-daemon at-spi2-core python3-gi
               gir1.2-atspi-2.0)

packages=("${build[@]}")
plain_packages=()
case "${1:-}" in
  "") ;;
  --test)
    packages+=("${test_libraries[@]}" "${test_windows[@]}" "${test_terminal[@]}" "${test_menus[@]}"
               "${test_install[@]}" "${test_style[@]}") ;;
  --ci)
    packages+=("${test_libraries[@]}" "${test_windows[@]}" "${test_terminal[@]}"
               "${test_menus[@]}" "${test_install[@]}" "${test_style[@]}" "${fuzz[@]}"
               "${fresh_machine[@]}")
    plain_packages=("${file_managers[@]}") ;;
  --package)
    packages+=("${package[@]}") ;;
  --fuzz)
    packages+=("${fuzz[@]}") ;;
  --bench)
    packages+=("${bench[@]}") ;;
  *) echo "usage: scripts/setup-debian.sh [--test|--ci|--package|--fuzz|--bench]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "This set-up is written for Debian 12; install these packages by hand:" >&2
  echo "  ${packages[*]} ${plain_packages[*]}" >&2
  exit 1
fi

# missing: packages installed with what they recommend; plain_missing:
# without. A package named in both groups is installed once, plainly.
missing=()
plain_missing=()
for p in "${packages[@]}" "${plain_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == *"install ok installed"* ]] && continue
  if [[ " ${plain_packages[*]} " == *" $p "* ]]; then
    [[ " ${plain_missing[*]} " == *" $p "* ]] || plain_missing+=("$p")
  elif [[ " ${missing[*]} " != *" $p "* ]]; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 && ${#plain_missing[@]} -eq 0 ]] && exit 0
all_missing=("${missing[@]}" "${plain_missing[@]}")

# Runs one apt-get command; while the package manager's lock is held by
# another process, says so once and tries again every 5 s, for up to 15
# minutes. Any other failure is shown as apt-get wrote it.
apt_with_lock_wait() {
  local waited=0 output
  while :; do
    if output=$("$@" 2>&1); then
      return 0
    fi
    if [[ "$output" == *"Could not get lock"* || "$output" == *"Unable to acquire"* ||
          "$output" == *"Unable to lock"* ]] && [[ $waited -lt 900 ]]; then
      if [[ $waited -eq 0 ]]; then
        echo "Waiting for the package manager's lock: another apt or dpkg is running..." >&2
      fi
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    printf '%s\n' "$output" >&2
    return 1
  done
}

echo "Installing missing Debian packages: ${all_missing[*]}" >&2
install_with() {
  apt_with_lock_wait "$@" apt-get update -qq
  if [[ ${#missing[@]} -gt 0 ]]; then
    apt_with_lock_wait "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      "${missing[@]}"
  fi
  if [[ ${#plain_missing[@]} -gt 0 ]]; then
    apt_with_lock_wait "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${plain_missing[@]}"
  fi
}
if [[ $(id -u) -eq 0 ]]; then
  install_with
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
  # Without a cached password sudo asks for one, which needs a terminal:
  # it is asked for here, before apt-get's output is captured.
  sudo -n true 2>/dev/null || sudo -v
  install_with sudo
else
  echo "Wellkit needs these Debian packages, and this user cannot install them:" >&2
  echo "  ${all_missing[*]}" >&2
  echo "Install them (sudo apt-get install ${all_missing[*]}) and run this again." >&2
  exit 1
fi
