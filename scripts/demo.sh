#!/usr/bin/env bash
# The main job: installs what is missing, configures and builds Wellkit in
# build/, then shows the host: its help and the add-ons installed in the
# Tracker add-ons folder of the boot volume. The demo uses a boot volume of
# its own in build/demo-boot (unless WELLKIT_BOOT names one), so the user's
# own is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"

export WELLKIT_BOOT=${WELLKIT_BOOT:-$PWD/build/demo-boot}

echo
echo "$ build/bin/wellkit --help"
build/bin/wellkit --help
echo
echo "$ build/bin/wellkit --list"
build/bin/wellkit --list
