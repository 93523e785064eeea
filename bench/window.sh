#!/usr/bin/env bash
# Measures the Copy and Cut window: builds what it needs in a release build
# (default: build-bench) and runs bench/WindowBench.cpp with 1, 10, 100 and
# 1,000 rows, under a private Xvfb beside zenity. Usage:
# bash bench/window.sh [BUILD_DIR] [extra window_bench options, e.g. --rounds 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWELLKIT_TESTS=OFF >/dev/null
cmake --build "$build" -j 5 --target wellkit Dupwell Snipwell window_bench >/dev/null
"$build/bench/window_bench" --host "$build/bin/wellkit" --dupwell "$build/add-ons/Dupwell" \
  --snipwell "$build/add-ons/Snipwell" --rows 1,10,100,1000 "$@"
