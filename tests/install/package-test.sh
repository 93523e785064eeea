#!/usr/bin/env bash
# The Debian package: CPack makes it from this build's install rules, named
# with the version `wellkit --version` prints; its control fields, its
# dependencies (computed from the binaries) and its files, the file
# managers' entries for every user among them, are inspected with
# dpkg-deb, and lintian, when installed, must report no error or warning.
#
# With WELLKIT_TEST_DEB=1, as root, on a machine where wellkit is not
# installed yet (CI's throwaway machine), the package is also installed
# with apt, used end to end (the Copy and Paste scenario of the install
# test, through /usr/bin/wellkit, with the managers' entries in place), and
# removed again, leaving none of its files, the entries among them, behind. It changes /usr, so nothing else turns that part on.
#
# Usage: package-test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) when cpack, dpkg-deb or dpkg-shlibdeps is missing.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3
here=$source/tests/install

for tool in "${CPACK:-cpack}" dpkg-deb dpkg-shlibdeps dpkg; do
	if ! command -v "$tool" >/dev/null; then
		echo "SKIP: $tool is missing (packages cmake, dpkg-dev)"
		exit 77
	fi
done
tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/wellkit-package.XXXXXX")")
installed=0
cleanup() {
	if ((installed)); then
		apt-get -o DPkg::Lock::Timeout=900 remove -y -qq wellkit >/dev/null 2>&1 || true
	fi
	rm -rf "$tmp"
}
trap cleanup EXIT
fail=0

if ! "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
	cat "$tmp/cpack.log" >&2
	echo "FAIL: cpack" >&2
	exit 1
fi
deb=$tmp/out/wellkit_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
	echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$tmp/out")" >&2
	exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == wellkit ]] || { echo "FAIL: Package is $(field Package)" >&2; fail=1; }
[[ $(field Version) == "$version" ]] || { echo "FAIL: Version is $(field Version)" >&2; fail=1; }
# The completion is loaded by bash-completion, which apt brings along.
[[ $(field Recommends) == bash-completion ]] ||
	{ echo "FAIL: Recommends is \"$(field Recommends)\", not bash-completion" >&2; fail=1; }
depends=$(field Depends)
for library in libc6 libstdc++6; do
	if [[ $depends != *"$library "* && $depends != *"$library," && $depends != *"$library" ]]; then
		echo "FAIL: Depends has no $library: $depends" >&2
		fail=1
	fi
done

# The files a user relies on; docs may grow, so the list is what must be
# there, and nothing may sit outside /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep . >"$tmp/package-files"
for path in /usr/bin/wellkit /usr/lib/wellkit/libwellkit-platform.so \
	/usr/lib/wellkit/libwellkit-notify.so \
	/usr/lib/wellkit/add-ons/Tracker/Snipwell /usr/lib/wellkit/add-ons/Tracker/Dupwell \
	/usr/lib/wellkit/add-ons/Tracker/Dropwell /usr/share/man/man1/wellkit.1.gz \
	/usr/share/bash-completion/completions/wellkit /usr/share/doc/wellkit/copyright \
	/usr/share/doc/wellkit/changelog.gz /usr/share/doc/wellkit/README.md \
	/usr/share/icons/hicolor/16x16/apps/wellkit.png /usr/share/icons/hicolor/32x32/apps/wellkit.png; do
	grep -q -x -F "$path" "$tmp/package-files" || { echo "FAIL: the package lacks $path" >&2; fail=1; }
done
if grep -v -x -F -e / -e /usr "$tmp/package-files" | grep -v '^/usr/' >&2; then
	echo "FAIL: the package has files outside /usr (above)" >&2
	fail=1
fi
# The file managers' entries for every user: each add-on's in the folders
# that Nemo, Dolphin (KIO), Caja-Actions and PCManFM-Qt read under
# XDG_DATA_DIRS, plain files (root owns them, which is what KIO asks of a
# service menu that is not executable), running /usr/bin/wellkit.
entries=()
for addon in Snipwell Dupwell Dropwell; do
	entries+=("/usr/share/nemo/actions/wellkit.$addon.nemo_action"
		"/usr/share/kio/servicemenus/wellkit.$addon.desktop"
		"/usr/share/file-manager/actions/wellkit.$addon.desktop")
done
dpkg-deb -x "$deb" "$tmp/root"
for path in "${entries[@]}"; do
	if ! grep -q -x -F "$path" "$tmp/package-files"; then
		echo "FAIL: the package lacks $path" >&2
		fail=1
		continue
	fi
	mode=$(dpkg-deb -c "$deb" | awk -v p=".$path" '$6 == p {print $1 " " $2}')
	[[ $mode == "-rw-r--r-- root/root" ]] || { echo "FAIL: $path is $mode" >&2; fail=1; }
	grep -q -F "/usr/bin/wellkit" "$tmp/root$path" ||
		{ echo "FAIL: $path does not run /usr/bin/wellkit" >&2; fail=1; }
done
# The manual page names the installed folders, under /usr.
if ! zcat "$tmp/root/usr/share/man/man1/wellkit.1.gz" | grep -q -F '/usr/lib/wellkit/add\-ons/Tracker' ||
	zcat "$tmp/root/usr/share/man/man1/wellkit.1.gz" | grep -q 'PREFIX'; then
	echo "FAIL: the manual page does not name /usr/lib/wellkit/add-ons/Tracker, or names PREFIX" >&2
	fail=1
fi
# The programs' library paths name /usr and $ORIGIN only; the add-ons'
# name /usr alone, so that no copy of one can lead its loader elsewhere.
for file in "$tmp/root/usr/bin/wellkit" "$tmp/root/usr/lib/wellkit/add-ons/Tracker/"*; do
	runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
	case ${file#"$tmp/root"}:$runpath in
		'/usr/bin/wellkit:$ORIGIN/../lib/wellkit' | /usr/lib/wellkit/add-ons/Tracker/*:/usr/lib/wellkit) ;;
		*)
			echo "FAIL: ${file#"$tmp/root"} has the library path \"$runpath\"" >&2
			fail=1
			;;
	esac
done

if command -v lintian >/dev/null; then
	lintian "$deb" >"$tmp/lintian" 2>/dev/null || true
	if grep '^[EW]:' "$tmp/lintian" >&2; then
		echo "FAIL: lintian reports errors or warnings (above)" >&2
		fail=1
	fi
else
	echo "note: lintian is not installed; the package was not linted"
fi

if [[ ${WELLKIT_TEST_DEB:-} != 1 ]]; then
	echo "note: set WELLKIT_TEST_DEB=1 (as root, on a throwaway machine) to install it with apt"
	exit $fail
fi
if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
	echo "note: installing with apt needs root and apt-get; not tried"
	exit $fail
fi
if [[ $(dpkg-query -W -f='${Status}' wellkit 2>/dev/null || true) == *"ok installed"* ]]; then
	echo "note: wellkit is already installed here; the package was not installed over it"
	exit $fail
fi

if ! apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$deb" >"$tmp/apt.log" 2>&1; then
	cat "$tmp/apt.log" >&2
	echo "FAIL: apt-get install $deb" >&2
	exit 1
fi
installed=1
[[ $(command -v wellkit) == /usr/bin/wellkit ]] || { echo "FAIL: wellkit is not on PATH" >&2; fail=1; }
for path in "${entries[@]}"; do
	[[ -f $path ]] || { echo "FAIL: $path is not in place after apt install" >&2; fail=1; }
done
[[ $(man -w wellkit 2>/dev/null) == /usr/share/man/man1/wellkit.1.gz ]] ||
	{ echo "FAIL: man -w wellkit finds $(man -w wellkit 2>&1)" >&2; fail=1; }
mkdir "$tmp/scenario"
cp "$here/install-test.sh" "$here/golden/"* "$tmp/scenario/"
mode=visible hide=()
mkdir "$tmp/probe"
if unshare -m sh -c 'mount -t tmpfs -o ro tmpfs "$1"' probe "$tmp/probe" 2>/dev/null; then
	mode=hidden hide=(unshare -m bash -c 'mount -t tmpfs -o ro tmpfs "$1" && mount -t tmpfs -o ro tmpfs "$2" && shift 2 && exec "$@"' hide "$build" "$source")
fi
"${hide[@]}" bash "$tmp/scenario/install-test.sh" --scenario "$tmp/scenario" /usr "$build" "$version" $mode || fail=1

if ! apt-get -o DPkg::Lock::Timeout=900 remove -y -qq wellkit >"$tmp/apt.log" 2>&1; then
	cat "$tmp/apt.log" >&2
	echo "FAIL: apt-get remove wellkit" >&2
	exit 1
fi
installed=0
# Without maintainer scripts or conffiles, dpkg forgets the package at once.
if state=$(dpkg-query -W -f='${Status}' wellkit 2>/dev/null); then
	echo "FAIL: dpkg still knows wellkit after apt remove: $state" >&2
	fail=1
fi
while IFS= read -r path; do
	case $path in / | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/doc | /usr/share/man | \
		/usr/share/man/man1 | /usr/share/icons | /usr/share/icons/hicolor | /usr/share/icons/hicolor/* | \
		/usr/share/bash-completion | /usr/share/bash-completion/completions | /usr/share/nemo | \
		/usr/share/nemo/actions | /usr/share/kio | /usr/share/kio/servicemenus | /usr/share/file-manager | \
		/usr/share/file-manager/actions) [[ -f $path ]] || continue ;;
	esac
	if [[ -e $path || -L $path ]]; then
		echo "FAIL: $path is left after apt remove" >&2
		fail=1
	fi
done <"$tmp/package-files"
exit $fail
