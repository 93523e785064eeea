#!/usr/bin/env bash
# Checks that the fingerprint of the platform's layout (kPlatformLayout in
# platform/interface/include/PlatformLayout.h) measures every class and
# struct that a public header of the platform defines at its top level, so
# that a new one cannot be left out: an add-on that holds it by value would
# otherwise pass the host's check against a platform where its size has
# changed. Prints each one missing and exits 1 if there is any.
#
# Usage: scripts/check-layout-list.sh [--root DIR]   (DIR: the tree, default: this one)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ "${1:-}" == "--root" && -n "${2:-}" ]]; then
  root=$(cd "$2" && pwd)
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/check-layout-list.sh [--root DIR]" >&2
  exit 2
fi
cd "$root"
layout=platform/interface/include/PlatformLayout.h

# The names in the fingerprint's list, one a line.
listed=$(sed -n '/kPlatformLayout = layout_fingerprint</,/>();/p' "$layout" |
         grep -v '^ *//' | tr -c 'A-Za-z0-9_:' '\n' | grep -v '^$' | sort -u)

bad=0
while IFS=: read -r file line name; do
  if ! grep -qx -e "$name" <<<"$listed"; then
    echo "$file:$line: $name is not measured by kPlatformLayout in $layout" >&2
    bad=1
  fi
done < <(find platform -path '*/include/*.h' ! -path "$layout" | sort | xargs grep -nE \
           '^(template *<[^>]*> *)?(class|struct|union) +(\[\[[^]]*\]\] +)?[A-Za-z_][A-Za-z0-9_]*( +final)? *(:[^;]*)?(\{.*)?$' |
         sed -E 's/^([^:]+):([0-9]+):(template *<[^>]*> *)?(class|struct|union) +(\[\[[^]]*\]\] +)?([A-Za-z_][A-Za-z0-9_]*).*/\1:\2:\6/')

if [[ $bad -ne 0 ]]; then
  echo "Add each to the list (a change of a class's layout that its size does not show also bumps kPlatformLayoutGeneration)." >&2
  exit 1
fi
echo "Layout: the platform's fingerprint measures every public class and struct."
