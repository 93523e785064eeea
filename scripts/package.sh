#!/usr/bin/env bash
# Builds the Debian package: installs what is missing (setup-debian.sh
# --package), configures a Release build without the tests
# and benchmarks (build-release/, or the folder given), builds it (the
# on-screen backend included, or it stops), and has
# CPack make wellkit_VERSION_ARCH.deb there from the install rules; then
# lintian checks it when it is installed. Prints the package's path last.
#
# Usage: [JOBS=N] scripts/package.sh [BUILD_DIR]
# Install the result with: sudo apt install ./build-release/wellkit_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-release}

bash scripts/setup-debian.sh --package

for tool in cmake cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "scripts/package.sh needs $tool (packages cmake, dpkg-dev)" >&2
    exit 1
  fi
done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DWELLKIT_TESTS=OFF -DWELLKIT_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
# The configure leaves the on-screen backend out when FLTK is missing; a
# package without it would open no window on any desktop.
if [[ ! -f "$dir/lib/libwellkit-fltk.so" ]]; then
  echo "scripts/package.sh: the on-screen backend was not built (FLTK or X11 headers are" \
    "missing: Debian package libfltk1.3-dev, which bash scripts/setup-debian.sh installs);" \
    "no package made" >&2
  exit 1
fi
rm -f "$dir"/wellkit_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
package=$(ls "$dir"/wellkit_*.deb)
if command -v lintian >/dev/null; then
  # Warnings are shown; an error fails the script.
  lintian "$package" 2>/dev/null | tee "$dir/lintian.txt" || true
  if grep -q '^E:' "$dir/lintian.txt"; then
    echo "lintian found errors in $package" >&2
    exit 1
  fi
fi
echo "$package"
