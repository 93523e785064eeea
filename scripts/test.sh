#!/usr/bin/env bash
# The whole test suite: installs what is missing, configures, builds and
# runs the tests in a plain build, then (with --all, as CI does) again under
# ASan+UBSan and under TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
bash scripts/setup-debian.sh --ci

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DWELLKIT_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_suite build
if [[ "$mode" == "--all" ]]; then
  run_suite build-asan -DWELLKIT_SANITIZE=address -DWELLKIT_BENCH=OFF
  run_suite build-tsan -DWELLKIT_SANITIZE=thread -DWELLKIT_BENCH=OFF
fi
