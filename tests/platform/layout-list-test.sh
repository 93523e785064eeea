#!/usr/bin/env bash
# scripts/check-layout-list.sh on a copy of the platform: the tree as it is
# passes, and a class or struct added to a public header without being
# measured makes it fail, naming the header, the line and the name.
#
# Usage: layout-list-test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/platform" "$work/"
check() { bash "$source_dir/scripts/check-layout-list.sh" --root "$work" 2>&1; }

if ! out=$(check); then
  echo "the tree as it is fails the check:"
  echo "$out"
  exit 1
fi

header=platform/storage/include/Node.h
line=$(($(wc -l < "$work/$header") + 1))
printf 'struct node_extra {\n\tint size;\n};\nclass BNodeMore final : public BNode {};\n' >> "$work/$header"
if out=$(check); then
  echo "FAIL: classes added to $header passed the check"
  exit 1
fi
failed=0
for says in "$header:$line: node_extra is not measured" "$header:$((line + 3)): BNodeMore is not measured"; do
  if [[ $out != *"$says"* ]]; then
    echo "FAIL: the check did not say \"$says\":"
    echo "$out"
    failed=1
  fi
done
exit $failed
