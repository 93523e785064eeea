#!/usr/bin/env bash
# Measures what the undo journal costs the Paste add-on: builds what it
# needs in a release build (default: build-bench) and runs
# bench/UndoBench.cpp with 10,000 and 100,000 files, fresh and replaced,
# with the journal and with --no-undo, beside the floor. Usage:
# bash bench/undo.sh [BUILD_DIR] [extra undo_bench options, e.g. --rounds 5
# or --host-option=--jobs=8]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWELLKIT_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target wellkit Dropwell undo_bench >/dev/null
"$build/bench/undo_bench" --host "$build/bin/wellkit" --addon "$build/add-ons/Dropwell" \
  --files 10000,100000 "$@"
