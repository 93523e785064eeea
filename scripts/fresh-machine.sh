#!/usr/bin/env bash
# The fresh-machine test: the README's routes, tried as a new user tries
# them, on a new Debian 12 root that holds nothing but apt, git and sudo,
# so that a package missing from a set-up group fails here even when the
# machine running this has it.
#
# It makes the root with mmdebstrap (variant apt, this machine's apt
# sources and their apt options), adds the user ann, who may use sudo
# without a password (there is no terminal to type one on),
# clones this checkout's last commit into ann's home, and there runs, in
# this order (each route after the ones that install less, so that none is
# helped by what a later one installs):
#
#   walk-through    ann: bash scripts/demo.sh --headless
#   source-install  ann: the README's install from source into ~/.local,
#                   the build removed, then the installed wellkit's
#                   --version, --list and manual page
#   package         ann: bash scripts/package.sh, sudo apt install of the
#                   .deb, an add-on run from the package, bash completion
#                   in a new shell; then a later commit's package, and one
#                   of uncommitted changes, installed over it with apt;
#                   sudo apt remove leaves none of its files
#   tests           root, as CI runs it, in a clone of its own:
#                   WELLKIT_TEST_DEB=1 bash scripts/test.sh
#
# Each step runs in a mount and process namespace of its own with /proc,
# /sys and /dev mounted into the root: its mounts and any process it left
# end with it. The root is removed on every exit. Each step's output goes
# to NN-STEP.log in the log folder, which survives; a failed step is named
# and the end of its log shown, and the script exits 1.
#
# Usage: scripts/fresh-machine.sh [--logs DIR] [--keep]
#   --logs DIR  the steps' logs (default build-fresh-machine/ in the checkout)
#   --keep      leave the root in place afterwards, for a look inside
# Needs root and mmdebstrap (setup-debian.sh --ci); without either it
# exits 77 (skipped), saying why.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

logs=$source_dir/build-fresh-machine
keep=no
while [[ $# -gt 0 ]]; do
  case "$1" in
    --logs)
      [[ $# -ge 2 && -n "$2" ]] || { echo "fresh-machine.sh: --logs needs a folder" >&2; exit 2; }
      logs=$(realpath -m "$2"); shift 2 ;;
    --keep) keep=yes; shift ;;
    -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fresh-machine.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the fresh-machine test makes a Debian root and mounts into it: it needs root"
  exit 77
fi
if ! command -v mmdebstrap >/dev/null; then
  echo "SKIP: mmdebstrap is missing (bash scripts/setup-debian.sh --ci installs it)"
  exit 77
fi
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "note: the root gets the last commit; the checkout's uncommitted changes are not tried"
fi

# Only this script's own files are taken from the log folder.
mkdir -p "$logs"
rm -f "$logs"/[0-9][0-9]-*.log "$logs/failed-step"
work=$(mktemp -d "${TMPDIR:-/tmp}/wellkit-fresh-machine.XXXXXX")
root=$work/root

# Anything still mounted under the root (nothing should be: every mount is
# made in a step's own namespace) is taken away before the root, and the
# removal never leaves the root's file system.
cleanup() {
  local status=$?
  if [[ -d "$root" ]]; then
    { findmnt -rn -o TARGET | grep -F "$root/" || true; } | sort -r | while IFS= read -r target; do
      umount -l "$target" || true
    done
  fi
  if [[ $keep == yes ]]; then
    echo "The root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# in_root COMMAND...: runs the command inside the root, in new mount and
# PID namespaces; when it ends, every process it started is ended too. A
# command still running after 20 minutes is stopped and fails.
in_root() {
  timeout --kill-after=30 1200 unshare --mount --propagation private --pid --fork --kill-child -- bash -c '
    root=$1; shift
    mount -t proc proc "$root/proc" && mount --rbind /sys "$root/sys" &&
      mount --rbind /dev "$root/dev" && exec chroot "$root" "$@"' in-root "$root" "$@"
}
# as_ann SCRIPT and as_root SCRIPT: a login shell of ann or of root in the
# root, with a clean environment, runs SCRIPT with strict error handling.
# Each command is traced into the step's log, so that a failed check shows.
as_ann() { in_root runuser -l ann -c "set -euxo pipefail; $1"; }
as_root() {
  in_root env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -l -c "set -euxo pipefail; $1"
}

step_number=0
started=$SECONDS
# step NAME COMMAND...: runs one step, its output into its log; a failure
# names the step, shows the end of its log and stops the test.
step() {
  local name=$1 log begun=$SECONDS
  shift
  step_number=$((step_number + 1))
  log=$logs/$(printf '%02d' "$step_number")-$name.log
  echo "=== fresh machine: $name"
  # In a subshell of its own, not in a condition, so that the step's
  # function stops at its first failing command.
  set +e
  (set -e; "$@") >"$log" 2>&1 </dev/null
  local status=$?
  set -e
  if [[ $status -eq 0 ]]; then
    echo "    passed in $((SECONDS - begun)) s"
    return
  fi
  echo "--- the end of $log:" >&2
  tail -n 40 "$log" >&2
  printf '%s\n' "$name" >"$logs/failed-step"
  echo "fresh-machine.sh: step \"$name\" failed after $((SECONDS - begun)) s; its log: $log" >&2
  exit 1
}

# The root: this machine's apt sources and the options apt reads them with
# (a snapshot archive needs Acquire::Check-Valid-Until "false"), which
# mmdebstrap also writes into the root's apt configuration.
make_root() {
  local sources=() options=() option value file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] && grep -q -E '^[[:space:]]*(deb|Types:)' "$file" && sources+=("$file")
  done
  if [[ ${#sources[@]} -eq 0 ]]; then
    echo "no apt sources on this machine"
    return 1
  fi
  for option in Acquire::Check-Valid-Until Acquire::Check-Date; do
    value=$(apt-config dump "$option" | sed -n "s/^$option \"\(.*\)\";$/\1/p")
    [[ -n "$value" ]] && options+=(--aptopt="$option \"$value\"")
  done
  mmdebstrap --variant=apt --include=git,sudo "${options[@]}" bookworm "$root" "${sources[@]}"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The root shares this machine's host name; sudo looks it up.
  printf '127.0.1.1\t%s\n' "$(hostname)" >>"$root/etc/hosts"
  # As in any chroot, packages must not start their services here: they
  # would run outside the step's namespaces.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  in_root useradd -m -s /bin/bash ann
  printf 'ann ALL=(ALL) NOPASSWD: ALL\n' >"$root/etc/sudoers.d/ann"
  chmod 440 "$root/etc/sudoers.d/ann"
  git clone -q --no-local "$source_dir" "$root/home/ann/wellkit"
  git clone -q --no-local "$source_dir" "$root/root/wellkit"
  in_root chown -R ann:ann /home/ann/wellkit
}

commit=$(git rev-parse --short HEAD)

walk_through() {
  as_ann 'cd ~/wellkit
    bash scripts/demo.sh --headless | tee ~/demo.out
    grep -q "^The clipboard was written" ~/demo.out
    grep -q "^Done\." ~/demo.out'
}

# The README's commands, word for word, then the installed programs used
# from a new login shell, which has ~/.local/bin on its PATH.
source_install() {
  as_ann 'cd ~/wellkit
    bash scripts/setup-debian.sh
    cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$HOME/.local
    cmake --build build -j
    cmake --install build
    cp build/install_manifest.txt ~/installed-files
    rm -rf build'
  as_ann "[[ \$(command -v wellkit) == \$HOME/.local/bin/wellkit ]]
    [[ \$(wellkit --version) =~ ^wellkit\ [0-9.]+\\+git[0-9]+\\.$commit\$ ]]
    [[ \$(wellkit --list) == \$'Dropwell\\nDupwell\\nSnipwell' ]]
    zcat ~/.local/share/man/man1/wellkit.1.gz | grep -q -F \"\${HOME//-/\\\\-}/.local/lib/wellkit/add\\\\-ons/Tracker\"
    if zcat ~/.local/share/man/man1/wellkit.1.gz | grep -q PREFIX; then exit 1; fi"
  # Taken away again, so that the package's wellkit is the one found next.
  as_ann 'xargs -d "\n" rm -- < ~/installed-files
    if command -v wellkit; then exit 1; fi'
}

# A pair copied from one file with Dupwell and pasted onto another with
# Dropwell, through the installed package's wellkit and add-ons.
package_copy_and_paste='mkdir -p ~/try && cd ~/try
  rm -f a.txt b.txt && printf "a\n" > a.txt && printf "b\n" > b.txt
  setfattr -n user.xdg.comment -v "from the package" a.txt
  printf "tick xdg.comment\npress Copy\n" > copy-script
  WELLKIT_UI=headless WELLKIT_INPUT=copy-script wellkit Dupwell a.txt
  wellkit Dropwell b.txt
  [[ $(getfattr --only-values -n user.xdg.comment b.txt | tr -d "\0") == "from the package" ]]'
# What bash does when Tab is pressed after "wellkit Dup" in a new
# interactive shell: bash-completion loads the completion, which offers
# the installed add-on.
package_completion='bash -i -c "_completion_loader wellkit
  complete -p wellkit >/dev/null || exit 1
  COMP_WORDS=(wellkit Dup) COMP_CWORD=1 COMP_LINE=\"wellkit Dup\" COMP_POINT=11
  _wellkit
  [[ \${COMPREPLY[*]} == Dupwell ]]" 2>&1'

package_route() {
  as_ann "cd ~/wellkit
    bash scripts/package.sh
    sudo apt install -y ./build-release/wellkit_*.deb
    [[ \$(command -v wellkit) == /usr/bin/wellkit ]]
    version=\$(dpkg-query -W -f '\${Version}' wellkit)
    [[ \$(wellkit --version) == \"wellkit \$version\" ]]
    [[ \$version == *+git*.$commit ]]
    zcat /usr/share/man/man1/wellkit.1.gz | grep -q -F '/usr/lib/wellkit/add\\-ons/Tracker'
    $package_copy_and_paste"
  as_ann "$package_completion"
  # A later commit's package replaces the installed one.
  as_ann "cd ~/wellkit
    before=\$(dpkg-query -W -f '\${Version}' wellkit)
    git -c user.name=Ann -c user.email=ann@example.org commit -q --allow-empty -m 'a later commit'
    bash scripts/package.sh
    sudo apt install -y ./build-release/wellkit_*.deb
    after=\$(dpkg-query -W -f '\${Version}' wellkit)
    dpkg --compare-versions \"\$after\" gt \"\$before\"
    [[ \$(wellkit --version) == \"wellkit \$after\" ]]
    printf '\\n' >> README.md
    bash scripts/package.sh
    sudo apt install -y ./build-release/wellkit_*.deb
    changed=\$(dpkg-query -W -f '\${Version}' wellkit)
    dpkg --compare-versions \"\$changed\" gt \"\$after\"
    [[ \$changed == \"\$after\".dirty* && \$(wellkit --version) == \"wellkit \$changed\" ]]
    git checkout README.md
    dpkg -L wellkit > ~/package-files
    sudo apt remove -y wellkit
    if dpkg-query -W -f '\${Status}' wellkit 2>/dev/null | grep -q installed; then exit 1; fi
    left=0
    while IFS= read -r path; do
      if [[ -f \$path || -L \$path ]]; then echo \"left after apt remove: \$path\"; left=1; fi
    done < ~/package-files
    [[ \$left == 0 ]]
    if command -v wellkit; then exit 1; fi"
}

tests() {
  as_root 'cd ~/wellkit && WELLKIT_TEST_DEB=1 bash scripts/test.sh'
}

echo "Fresh Debian 12 root in $root; logs in $logs"
step root make_root
step walk-through walk_through
step source-install source_install
step package package_route
step tests tests
echo "The fresh machine passed every step in $((SECONDS - started)) s."
