#!/usr/bin/env bash
# Runs every fuzz target for a given time each, in a clang build with ASan
# and UBSan (build-fuzz/), and optionally the robustness tests for longer.
# Each target starts from its seed corpus (tests/fuzz/corpus/TARGET/, read
# only) and grows its own in build-fuzz/corpus/TARGET, with its dictionary
# (tests/fuzz/TARGET.dict; the script's lines share the input script's).
# Anything a fuzzer finds is written to build-fuzz/artifacts/ and makes the
# run fail; kept in tests/fuzz/corpus/TARGET/, it is replayed by the plain
# test suite. Prints each target's executions, and its coverage after the
# first minute and at the end; the whole log is build-fuzz/TARGET.log.
#
# Usage: scripts/fuzz.sh [--time SECONDS] [--jobs N] [--only TARGET]
#                        [--soak RUNS SECONDS]
#   --time S     seconds per target (default 300)
#   --jobs N     targets run side by side, N at a time, one process each
#                (default 1)
#   --only T     run target T only; again for more: message_fuzzer,
#                clipboard_store_fuzzer, resource_fuzzer,
#                settings_file_fuzzer, input_script_fuzzer,
#                script_lines_fuzzer, key_decoder_fuzzer,
#                host_command_fuzzer, addon_file_fuzzer,
#                thunar_actions_fuzzer or integration_record_fuzzer
#   --soak R S   afterwards run the robustness tests of the plain build
#                (build/) with R kills per crash test and S seconds of
#                concurrent processes
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
jobs=1
only=()
soak_runs=
soak_seconds=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) seconds=${2:?--time needs seconds}; shift 2 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    --only) only+=("${2:?--only needs a target}"); shift 2 ;;
    --soak) soak_runs=${2:?--soak needs runs}; soak_seconds=${3:?--soak needs seconds}; shift 3 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done

if ! [[ $jobs =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: --time and --jobs take a whole number above 0" >&2
  exit 2
fi
targets=(message_fuzzer clipboard_store_fuzzer resource_fuzzer settings_file_fuzzer
         input_script_fuzzer script_lines_fuzzer key_decoder_fuzzer host_command_fuzzer addon_file_fuzzer
         thunar_actions_fuzzer integration_record_fuzzer undo_journal_fuzzer)
for target in "${only[@]}"; do
  if [[ " ${targets[*]} " != *" $target "* ]]; then
    echo "fuzz.sh: no target $target (one of: ${targets[*]})" >&2
    exit 2
  fi
done
[[ ${#only[@]} -gt 0 ]] && targets=("${only[@]}")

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
# The last "cov: C ft: F" of a libFuzzer log, as C/F.
cov_of() {
  grep -aE '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$1" 2>/dev/null | tail -1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/\1\/\2/' || true
}

# One target's run; its result line goes to build-fuzz/TARGET.result. The
# log as it stood after 60 s is kept beside it (TARGET.log.minute).
fuzz_one() {
  local target=$1 corpus=build-fuzz/corpus/$1 log=build-fuzz/$1.log
  local extra=(-timeout=60)
  mkdir -p "$corpus"
  local dict=tests/fuzz/$target.dict
  [[ $target == script_lines_fuzzer ]] && dict=tests/fuzz/input_script_fuzzer.dict
  [[ -f $dict ]] && extra+=(-dict="$dict")
  # The longest input for the targets whose formats are made of short,
  # independent pieces (a key's bytes, a script's line, a record's line):
  # longer inputs repeat what shorter ones reach, at fewer runs. A window's
  # worth of actions takes a few lines. The corpora's longer files (lines
  # past the longest a script may hold) are replayed whole by the suite.
  case $target in
    input_script_fuzzer) extra+=(-max_len=256) ;;
    key_decoder_fuzzer) extra+=(-max_len=256) ;;
    script_lines_fuzzer | integration_record_fuzzer) extra+=(-max_len=1024) ;;
  esac
  # The script targets throw the player's reports away themselves; what
  # the window and the clipboard write on standard error besides stays out
  # of the log too.
  [[ $target == input_script_fuzzer || $target == script_lines_fuzzer ]] &&
    extra+=(-close_fd_mask=2)
  rm -f "$log.minute"
  (sleep 60 && cp "$log" "$log.minute" 2>/dev/null) &
  local snapshot=$!
  if build-fuzz/bin/$target -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build-fuzz/artifacts/$target-" "${extra[@]}" \
       "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    kill "$snapshot" 2>/dev/null || true
    local runs rate minute last
    minute=$(cov_of "$log.minute")
    last=$(cov_of "$log")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    local coverage="cov/ft ${last:-?} at the end"
    [[ -n $minute ]] && coverage="cov/ft $minute after 60 s, ${last:-?} at the end"
    echo "$target: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), $coverage," \
         "corpus $(ls "$corpus" | wc -l)" >"build-fuzz/$target.result"
  else
    kill "$snapshot" 2>/dev/null || true
    tail -40 "$log" >&2
    echo "$target: FAILED (see $log and build-fuzz/artifacts)" >"build-fuzz/$target.result"
    return 1
  fi
}

status=0
running=0
for target in "${targets[@]}"; do
  echo "=== $target: ${seconds} s"
  rm -f "build-fuzz/$target.result"
  fuzz_one "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
summary=()
for target in "${targets[@]}"; do
  summary+=("$(cat "build-fuzz/$target.result" 2>/dev/null || echo "$target: no result")")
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
