#!/usr/bin/env bash
# Installs the Debian packages Wellkit needs to build and test, when any is
# missing: directly as root, else through sudo, else it names them and
# stops. Usage: scripts/setup-debian.sh [--ci|--bench]
#   --ci     adds what the full test run needs: the X server and its tools,
#            clang for the fuzzers, tmux for the terminal tests, the
#            validators of the file-manager entries, what the install
#            tests use (dpkg-dev, lintian, man), and the file managers
#            that the real-manager test drives;
#   --bench  adds what the benchmarks compare against and run under.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev
          libfltk1.3-dev attr)
case "${1:-}" in
  --ci)
    packages+=(xvfb xdotool x11-utils clang libclang-rt-14-dev imagemagick
               tmux desktop-file-utils libxml2-utils)
    # The install tests: the Debian package's tools, lintian, the manual
    # page's renderers.
    packages+=(dpkg-dev lintian man-db groff-base) ;;
  --bench)
    packages+=(xvfb xdotool x11-utils zenity) ;;
  "") ;;
  *) echo "usage: scripts/setup-debian.sh [--ci|--bench]" >&2; exit 2 ;;
esac
# The file managers that tests/filemanagers/run.sh drives, and the window
# manager it runs them under (--ci): installed without what they recommend,
# as they were tried, since recommended packages add entries to the menus.
plain_packages=()
[[ "${1:-}" == --ci ]] && plain_packages=(thunar pcmanfm-qt caja caja-actions openbox dbus-daemon)

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "This set-up is written for Debian 12; install these packages by hand:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

missing=()
plain_missing=()
for p in "${packages[@]}" "${plain_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != *"install ok installed"* ]]; then
    if [[ " ${plain_packages[*]} " == *" $p "* ]]; then
      plain_missing+=("$p")
    else
      missing+=("$p")
    fi
  fi
done
[[ ${#missing[@]} -eq 0 && ${#plain_missing[@]} -eq 0 ]] && exit 0

all_missing=("${missing[@]}" "${plain_missing[@]}")
echo "Installing missing Debian packages: ${all_missing[*]}" >&2
install_with() {
  "$@" apt-get update -qq
  [[ ${#missing[@]} -eq 0 ]] ||
    "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      "${missing[@]}"
  [[ ${#plain_missing[@]} -eq 0 ]] ||
    "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${plain_missing[@]}"
}
if [[ $(id -u) -eq 0 ]]; then
  install_with
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
  # Without a cached password sudo asks for one, which needs a terminal.
  install_with sudo
else
  echo "Wellkit needs these Debian packages, and this user cannot install them:" >&2
  echo "  ${all_missing[*]}" >&2
  echo "Install them (sudo apt-get install ${all_missing[*]}) and run this again." >&2
  exit 1
fi
