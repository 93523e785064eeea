#!/usr/bin/env bash
# Checks that every C++ source of the project follows .clang-format.
# Prints the files that do not and exits 1 if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed; style not checked" >&2
  exit 0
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
