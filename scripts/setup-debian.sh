#!/usr/bin/env bash
# Installs the Debian packages Wellkit needs to build and test, when any is
# missing: directly as root, else through sudo, else it names them and
# stops. Usage: scripts/setup-debian.sh [--ci|--bench]
#   --ci     adds what the full test run needs: the X server and its tools,
#            clang for the fuzzers, tmux for the terminal tests, and the
#            validators of the file-manager entries;
#   --bench  adds what the benchmarks compare against and run under.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev
          libfltk1.3-dev attr)
case "${1:-}" in
  --ci)
    packages+=(xvfb xdotool x11-utils clang libclang-rt-14-dev imagemagick
               tmux desktop-file-utils libxml2-utils)
    # openbox: a window manager for the GUI tests of windows on a desktop.
    packages+=(openbox) ;;
  --bench)
    packages+=(xvfb xdotool x11-utils zenity) ;;
  "") ;;
  *) echo "usage: scripts/setup-debian.sh [--ci|--bench]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "This set-up is written for Debian 12; install these packages by hand:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing Debian packages: ${missing[*]}" >&2
install_with() {
  "$@" apt-get update -qq
  "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "${missing[@]}"
}
if [[ $(id -u) -eq 0 ]]; then
  install_with
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
  # Without a cached password sudo asks for one, which needs a terminal.
  install_with sudo
else
  echo "Wellkit needs these Debian packages, and this user cannot install them:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them (sudo apt-get install ${missing[*]}) and run this again." >&2
  exit 1
fi
