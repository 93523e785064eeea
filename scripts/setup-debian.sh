#!/usr/bin/env bash
# Installs the Debian packages Wellkit needs to build and test, when any is
# missing: directly as root, else through sudo, else it names them and
# stops. Usage: scripts/setup-debian.sh [--ci]   (--ci adds the packages the
# full test run needs: the X server and its tools, clang for the fuzzers).
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev
          libfltk1.3-dev attr)
if [[ "${1:-}" == "--ci" ]]; then
  packages+=(xvfb xdotool x11-utils clang libclang-rt-14-dev imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing Debian packages: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Wellkit needs these Debian packages, and this user cannot install them:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them (apt-get install ${missing[*]}) and run this again." >&2
  exit 1
fi
