#!/usr/bin/env bash
# Checks that every #include of the platform and the product points down
# or sideways within its own part, never up a layer:
#   - a kit of platform/ (support, kernel, storage, app, interface, in that
#     order) includes its own headers and the public ones (KIT/include) of
#     the kits below it;
#   - a backend (platform/interface/BACKEND) includes its own headers, the
#     Interface Kit's (UiDriver.h among them) and the public ones of every
#     kit, never another backend's, except those of a backend it is built
#     on: the terminal backend keeps its windows and alerts in a headless
#     backend of its own (TerminalDriver.h);
#   - the kits never include a backend's headers;
#   - the host, the add-ons and the add-on start code include only the
#     kits' public headers of the platform.
# Tests and benchmarks may see internal headers (wellkit_platform_internal)
# and are not checked. Headers are told apart by name, which is unique in
# the tree. Prints each include that breaks a rule and exits 1 if there is
# any.
#
# Usage: scripts/check-layers.sh [--root DIR]   (DIR: the tree, default: this one)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ "${1:-}" == "--root" && -n "${2:-}" ]]; then
  root=$(cd "$2" && pwd)
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/check-layers.sh [--root DIR]" >&2
  exit 2
fi
cd "$root"

kits=(support kernel storage app interface)
backends=(headless fltk terminal)
# BACKEND=the backends whose headers it may include.
declare -A built_on=([terminal]=headless)

# The part a file belongs to: kit:NAME, backend:NAME, or product.
part_of() {
  local path=$1 kit backend
  for backend in "${backends[@]}"; do
    [[ $path == platform/interface/$backend/* ]] && { echo "backend:$backend"; return; }
  done
  for kit in "${kits[@]}"; do
    [[ $path == platform/$kit/* ]] && { echo "kit:$kit"; return; }
  done
  echo product
}
level_of() {
  local i
  for i in "${!kits[@]}"; do
    [[ ${kits[$i]} == "$1" ]] && { echo "$i"; return; }
  done
}

# Every platform header by name: its part, and whether it is public.
declare -A header_part header_public
while IFS= read -r path; do
  name=${path##*/}
  header_part[$name]=$(part_of "$path")
  if [[ $path == platform/*/include/* ]]; then
    header_public[$name]=yes
  else
    header_public[$name]=no
  fi
done < <(find platform -name '*.h' | sort)

# Whether a file of part $1 may include header $2; the reason it may not
# on standard output otherwise.
refusal() {
  local from=$1 name=$2 to=${header_part[$2]} public=${header_public[$2]}
  local to_kind=${to%%:*} to_name=${to#*:} from_kind=${from%%:*} from_name=${from#*:}
  case $from_kind in
    product)
      if [[ $public == no ]]; then
        echo "an internal header of the platform: outside platform/ only the kits' public headers are seen"
      fi ;;
    kit)
      if [[ $to_kind == backend ]]; then
        echo "a header of the $to_name backend: a kit never includes a backend's headers"
      elif [[ $to_name != "$from_name" && $public == no ]]; then
        echo "an internal header of the $to_name kit: another kit sees only its public headers"
      elif [[ $(level_of "$to_name") -gt $(level_of "$from_name") ]]; then
        echo "a header of the $to_name kit, which lies above the $from_name kit"
      fi ;;
    backend)
      if [[ $to_kind == backend && $to_name != "$from_name" &&
            " ${built_on[$from_name]:-} " != *" $to_name "* ]]; then
        echo "a header of the $to_name backend: a backend never includes another backend's headers"
      elif [[ $to_kind == kit && $to_name != interface && $public == no ]]; then
        echo "an internal header of the $to_name kit: a backend sees only its public headers"
      fi ;;
  esac
}

bad=0
while IFS= read -r path; do
  from=$(part_of "$path")
  while IFS=: read -r line name; do
    [[ -n ${header_part[$name]:-} ]] || continue
    reason=$(refusal "$from" "$name")
    if [[ -n $reason ]]; then
      echo "$path:$line: includes $name, $reason" >&2
      bad=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$path" |
           sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done < <(find platform tracker shared selection paste resources \( -name '*.cpp' -o -name '*.h' \) | sort)

if [[ $bad -ne 0 ]]; then
  echo "Some includes go up a layer or into another backend (see above)." >&2
  exit 1
fi
echo "Layers: every include of the platform and the product points down or within its part."
