#!/usr/bin/env bash
# Checks that every C++ source of the project follows .clang-format.
# Prints the files that do not and exits 1 if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
# A missing clang-format fails the check: a style check that cannot run
# must not pass.
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed, so the style cannot be checked:" >&2
  echo "install it (bash scripts/setup-debian.sh --test, or apt-get install clang-format)" >&2
  exit 1
fi
bad=()
while IFS= read -r -d '' f; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "Not formatted by .clang-format (run clang-format -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "Style: every C++ source follows .clang-format."
