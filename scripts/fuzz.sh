#!/usr/bin/env bash
# Runs every fuzz target for a given time each, in a clang build with ASan
# and UBSan (build-fuzz/), and optionally the robustness tests for longer.
# Corpora grow in build-fuzz/corpus/<target>; anything a fuzzer finds is
# written to build-fuzz/artifacts/ and makes the run fail. Prints the
# executions of each target.
#
# Usage: scripts/fuzz.sh [--time SECONDS] [--only TARGET] [--soak RUNS SECONDS]
#   --time S     seconds per target (default 300)
#   --only T     run this target only (message_fuzzer, clipboard_store_fuzzer,
#                resource_fuzzer, settings_file_fuzzer, input_script_fuzzer)
#   --soak R S   afterwards run the robustness tests of the plain build
#                (build/) with R kills per crash test and S seconds of
#                concurrent processes
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
only=
soak_runs=
soak_seconds=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) seconds=${2:?--time needs seconds}; shift 2 ;;
    --only) only=${2:?--only needs a target}; shift 2 ;;
    --soak) soak_runs=${2:?--soak needs runs}; soak_seconds=${3:?--soak needs seconds}; shift 3 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done

targets=(message_fuzzer clipboard_store_fuzzer resource_fuzzer settings_file_fuzzer
         input_script_fuzzer)
[[ -n "$only" ]] && targets=("$only")

bash scripts/setup-debian.sh --fuzz

# The add-ons are shared objects linked with --no-undefined, so the ASan
# runtime is the shared one here; its link order check does not apply.
runtime=$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DWELLKIT_FUZZ=ON -DWELLKIT_BENCH=OFF \
  -DWELLKIT_SANITIZE=address -DCMAKE_C_FLAGS=-shared-libasan -DCMAKE_CXX_FLAGS=-shared-libasan \
  "-DCMAKE_EXE_LINKER_FLAGS=-shared-libasan -Wl,-rpath,$runtime" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-shared-libasan -Wl,-rpath,$runtime" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/artifacts
status=0
summary=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  extra=()
  [[ $target == input_script_fuzzer ]] && extra=(-dict=tests/fuzz/input_script.dict)
  log=build-fuzz/$target.log
  echo "=== $target: ${seconds} s"
  if build-fuzz/bin/$target -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build-fuzz/artifacts/$target-" "${extra[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
    summary+=("$target: ${runs:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l)")
  else
    tail -40 "$log" >&2
    summary+=("$target: FAILED (see $log and build-fuzz/artifacts)")
    status=1
  fi
done
printf '%s\n' "${summary[@]}"

if [[ -n "$soak_runs" ]]; then
  echo "=== robustness soak: $soak_runs kills, $soak_seconds s of concurrent processes"
  cmake -S . -B build >/dev/null
  cmake --build build -j "$(nproc)" --target robustness_crash_test robustness_concurrency_test \
    >/dev/null
  WELLKIT_CRASH_RUNS=$soak_runs build/bin/robustness_crash_test || status=1
  WELLKIT_STRESS_SECONDS=$soak_seconds build/bin/robustness_concurrency_test || status=1
fi
exit $status
