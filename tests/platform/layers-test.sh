#!/usr/bin/env bash
# scripts/check-layers.sh on a copy of the tree: the tree as it is passes,
# and each include that goes up a layer, into another backend or into a
# kit's internals makes it fail, naming the file, the line and the rule.
#
# Usage: layers-test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for part in platform tracker shared selection paste resources; do
  cp -r "$source_dir/$part" "$work/"
done
check() { bash "$source_dir/scripts/check-layers.sh" --root "$work" 2>&1; }

if ! out=$(check); then
  echo "the tree as it is fails the check:"
  echo "$out"
  exit 1
fi

failed=0
# file | include added at its end | what the check must say
while IFS='|' read -r file include says; do
  cp "$work/$file" "$work/$file.orig"
  echo "$include" >> "$work/$file"
  line=$(wc -l < "$work/$file")
  if out=$(check); then
    echo "FAIL: $include in $file passed the check"
    failed=1
  elif ! grep -q -F "$file:$line: includes" <<<"$out" || ! grep -q -F "$says" <<<"$out"; then
    echo "FAIL: $include in $file: expected \"$file:$line\" and \"$says\", got:"
    echo "$out"
    failed=1
  fi
  mv "$work/$file.orig" "$work/$file"
done <<'CASES'
platform/interface/fltk/Placement.cpp|#include "ScreenBuffer.h"|a backend never includes another backend's headers
platform/interface/headless/HeadlessDriver.cpp|#include <TerminalDriver.h>|a backend never includes another backend's headers
platform/interface/View.cpp|#include "HeadlessDriver.h"|a kit never includes a backend's headers
platform/storage/File.cpp|#include <Window.h>|which lies above the storage kit
platform/app/Clipboard.cpp|#include "RefIndex.h"|another kit sees only its public headers
platform/interface/fltk/Screen.cpp|#include "StreamPosition.h"|a backend sees only its public headers
tracker/MenuEntryText.cpp|#include "UiDriver.h"|outside platform/ only the kits' public headers are seen
CASES

# The terminal backend is built on the headless one and may include it.
echo '#include "ScriptPlayer.h"' >> "$work/platform/interface/terminal/AlertBox.cpp"
if ! out=$(check); then
  echo "FAIL: the terminal backend may include the headless backend's headers:"
  echo "$out"
  failed=1
fi
exit $failed
