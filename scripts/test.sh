#!/usr/bin/env bash
# The whole test suite: installs what is missing, configures, builds and
# runs the tests in a plain build (build/), then with --all, as CI does,
# again under ASan+UBSan (build-asan/) and under TSan (build-tsan/), a
# short fuzzing run, and the README's routes on a fresh Debian root
# (scripts/fresh-machine.sh).
# Every build is tested even when an earlier one failed; the exit status is
# 0 only when all of them passed. The plain build is the one the walk-through
# (scripts/demo.sh) makes, with the same options, so each reuses what the
# other built.
#
# Usage: scripts/test.sh [--all]
#
# WELLKIT_TEST_DEB=1 (which CI's .ci/run sets, on a throwaway machine, as
# root) lets the package test of the plain build install the Debian package
# with apt and remove it again; the sanitizer builds never do.
#
# When Xvfb is installed, one X server runs for the whole run and its
# display is offered to the tests that ask for one as WELLKIT_TEST_DISPLAY;
# DISPLAY itself is left alone, so headless tests never see a display.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
if [[ -n "$mode" && "$mode" != "--all" ]]; then
  echo "usage: scripts/test.sh [--all]" >&2
  exit 2
fi
# The plain run needs the test tools; --all also the fuzzers' clang.
if [[ "$mode" == "--all" ]]; then
  bash scripts/setup-debian.sh --ci
else
  bash scripts/setup-debian.sh --test
fi

jobs=$(nproc)

xvfb_pid=
# A server that does not end within 10 s of SIGTERM is killed, so a stuck
# shutdown cannot hold up the run.
stop_xvfb() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_xvfb EXIT
trap 'exit 130' INT TERM
if command -v Xvfb >/dev/null 2>&1; then
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/display"
  Xvfb -displayfd 3 -nolisten tcp -extension GLX -screen 0 1280x1024x24 3>"$fifo_dir/display" \
    >/dev/null 2>&1 </dev/null &
  xvfb_pid=$!
  # Xvfb writes its display number once it accepts clients.
  if read -r -t 30 display_number <"$fifo_dir/display"; then
    export WELLKIT_TEST_DISPLAY=":$display_number"
    echo "Xvfb on $WELLKIT_TEST_DISPLAY for the tests that use a display"
  else
    echo "Xvfb did not start; tests that need a display will skip" >&2
    stop_xvfb
    xvfb_pid=
  fi
  rm -rf "$fifo_dir"
fi

# Sanitizer reports end the process with an error, so a test sees them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

failed=()
run_suite() {
  local dir=$1; shift
  echo "=== $dir: configure and build"
  if ! cmake -S . -B "$dir" -DWELLKIT_WERROR=ON -DWELLKIT_TESTS=ON "$@" >/dev/null ||
     ! cmake --build "$dir" -j "$jobs"; then
    failed+=("$dir (build)")
    return
  fi
  echo "=== $dir: tests"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600); then
    failed+=("$dir (tests)")
  fi
}

echo "=== style"
if ! bash scripts/check-format.sh; then
  failed+=("style")
fi

echo "=== layers"
if ! bash scripts/check-layers.sh; then
  failed+=("layers")
fi

echo "=== layout"
if ! bash scripts/check-layout-list.sh; then
  failed+=("layout")
fi

run_suite build
unset WELLKIT_TEST_DEB
if [[ "$mode" == "--all" ]]; then
  run_suite build-asan -DWELLKIT_SANITIZE=address -DWELLKIT_BENCH=OFF
  run_suite build-tsan -DWELLKIT_SANITIZE=thread -DWELLKIT_BENCH=OFF
fi

# --- Fuzzing (--all only): every fuzz target for 20 s in a clang ASan build
# (build-fuzz/), side by side on half the machine's cores (the script
# player's target runs a window's threads besides its own);
# scripts/fuzz.sh --time S runs them longer.
if [[ "$mode" == "--all" ]]; then
  fuzz_jobs=$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))
  echo "=== build-fuzz: every fuzz target for 20 s, $fuzz_jobs at a time"
  if ! bash scripts/fuzz.sh --time 20 --jobs "$fuzz_jobs"; then
    failed+=("build-fuzz (fuzzing)")
  fi
fi

# --- The fresh machine (--all only): the README's routes on a new Debian
# root that has only what the project's own set-up installs
# (scripts/fresh-machine.sh; its steps' logs stay in build-fresh-machine/).
if [[ "$mode" == "--all" ]]; then
  echo "=== fresh machine: the README's routes on a new Debian 12 root"
  fresh_status=0
  bash scripts/fresh-machine.sh || fresh_status=$?
  if [[ $fresh_status -eq 77 ]]; then
    echo "fresh machine: skipped (the reason is above)"
  elif [[ $fresh_status -ne 0 ]]; then
    failed+=("fresh-machine ($(cat build-fresh-machine/failed-step 2>/dev/null || echo set-up))")
  fi
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All test runs passed."
