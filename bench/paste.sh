#!/usr/bin/env bash
# Measures the Paste add-on: builds what it needs in a release build
# (default: build-bench) and runs bench/PasteBench.cpp with 1,000, 10,000
# and 100,000 files, 7 rounds each (about 5 minutes on a 15-core machine).
# Usage: bash bench/paste.sh [BUILD_DIR] [extra paste_bench options, e.g.
# --files 1000,10000 --rounds 3]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWELLKIT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target wellkit Dropwell paste_bench >/dev/null
"$build/bench/paste_bench" --host "$build/bin/wellkit" --addon "$build/add-ons/Dropwell" \
  --files 1000,10000,100000 --rounds 7 "$@"
