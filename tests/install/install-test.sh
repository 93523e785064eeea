#!/usr/bin/env bash
# An install into a temporary prefix, used as a user would once the build is
# gone: the build and source folders are hidden behind empty folders (in a
# mount namespace of the test's own, when the system lets it make one), and
# every program run is traced by the loader to show that nothing comes from
# the build. Then, through the installed host and its system add-ons, with
# a boot volume of the test's own and no display: --version, --list, a Copy
# and a Paste compared exactly with their golden traces and the files'
# attributes, a user's add-on that takes the place of an installed one, an
# installed add-on copied into the user's Tracker folder and started there,
# integrate, and the message for an add-on that is nowhere.
#
# Usage: install-test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) when getfattr or setfattr is missing.
set -euo pipefail

if [[ ${1:-} == --scenario ]]; then
	shift
	tmp=$1 prefix=$2 build=$3 version=$4 hidden=$5
	fail=0
	if [[ $hidden == hidden && -n $(ls -A "$build" 2>/dev/null) ]]; then
		echo "FAIL: the build folder is still visible" >&2
		exit 1
	fi
	check() { # WHAT EXPECTED ACTUAL
		if [[ "$2" != "$3" ]]; then
			echo "FAIL: $1" >&2
			diff -u <(printf '%s' "$2") <(printf '%s' "$3") >&2 || true
			fail=1
		fi
	}
	# Runs one program with the test's own environment and the loader's
	# trace; $out, $err and $status hold what it did.
	run() {
		local n=$((++runs))
		set +e
		env -i PATH=/usr/bin:/bin HOME="$tmp/home" WELLKIT_BOOT="$tmp/boot" \
			XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" \
			XDG_DATA_DIRS="$data_dirs" \
			${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
			${TSAN_OPTIONS:+TSAN_OPTIONS="$TSAN_OPTIONS"} \
			LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld/run$n" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
		status=$?
		set -e
		out=$(cat "$tmp/out"; printf x) out=${out%x}
		err=$(cat "$tmp/err"; printf x) err=${err%x}
	}
	runs=0
	data_dirs=/usr/local/share:/usr/share
	mkdir -p "$tmp/ld" "$tmp/home" "$tmp/files"
	host=$prefix/bin/wellkit
	system=$prefix/lib/wellkit/add-ons/Tracker
	user=$tmp/boot/home/config/add-ons/Tracker
	attrs() { getfattr -d -e hex "$1" 2>/dev/null | grep -v '^# file' | grep . || true; }

	run "$host" --version
	check "--version" "wellkit $version"$'\n' "$out"
	run "$host" --list
	check "--list shows the system add-ons" $'Dropwell\nDupwell\nSnipwell\n' "$out"

	cd "$tmp/files"
	printf 'some text\n' >report.txt
	: >notes.txt
	: >photo.jpg
	setfattr -n user.Author -v 0x416e6e00 report.txt
	setfattr -n user.Comment -v 0x68656c6c6f00 report.txt
	setfattr -n user.Title -v 0x4e6f74657300 report.txt
	report_before=$(attrs report.txt)

	run env WELLKIT_UI=headless WELLKIT_INPUT="$tmp/copy.script" "$host" Dupwell report.txt
	check "Copy exits 0" 0 "$status"
	check "Copy's trace" "$(cat "$tmp/copy.out"; printf x)" "${out}x"
	check "Copy writes nothing on standard error" "" "$err"
	check "Copy leaves the file alone" "$report_before" "$(attrs report.txt)"

	run env WELLKIT_UI=headless "$host" Dropwell notes.txt photo.jpg
	check "Paste exits 0" 0 "$status"
	check "Paste's trace" "$(cat "$tmp/paste.out"; printf x)" "${out}x"
	check "Paste writes nothing on standard error" "" "$err"
	pasted=$'user.Author=0x416e6e00\nuser.Title=0x4672657368206e6f74657300'
	check "notes.txt pasted" "$pasted" "$(attrs notes.txt)"
	check "photo.jpg pasted" "$pasted" "$(attrs photo.jpg)"

	# A user's add-on of an installed add-on's name takes its place; one of
	# a new name joins the list.
	mkdir -p "$user"
	cp "$system/Dropwell" "$user/Dupwell"
	cp "$system/Dropwell" "$user/Extra"
	run "$host" --list
	check "--list shows both folders, each name once" $'Dropwell\nDupwell\nExtra\nSnipwell\n' "$out"
	run env WELLKIT_UI=headless "$host" Dupwell notes.txt
	check "the user's Dupwell runs" $'\nDropwell -- process_refs()' "$(printf '%s' "$out" | head -n 2)"
	check "the user's Dupwell exits 0" 0 "$status"
	rm "$user/Dupwell" "$user/Extra"

	# An installed add-on copied into the user's folder still starts as a
	# program: it finds the library through the prefix's absolute path.
	# A library of the platform's name planted in the boot volume, where
	# a path relative to the copy would lead, is never even looked at.
	cp "$system/Dropwell" "$user/Dropwell"
	mkdir -p "$tmp/boot/home/config/add-ons/lib"
	: >"$tmp/boot/home/config/libwellkit-platform.so"
	: >"$tmp/boot/home/config/add-ons/lib/libwellkit-platform.so"
	run env WELLKIT_UI=headless "$user/Dropwell"
	if grep -h -F "file=$tmp/boot/" "$tmp/ld/run$runs".* >&2; then
		echo "FAIL: the copy in the user's folder looked for a library in the boot volume" >&2
		fail=1
	fi
	rm -r "$tmp/boot/home/config/libwellkit-platform.so" "$tmp/boot/home/config/add-ons/lib"
	check "a copy in the user's folder exits 0" 0 "$status"
	check "a copy in the user's folder starts at home" "
Dropwell -- main()
addon_is_at_home():my_app_entry.SetTo()B_OK 
addon_is_at_home():my_app_path.SetTo()B_OK 
/boot/home/config/add-ons/Tracker/
Add-On is at home. Let's get going with the files! 
" "$out"
	rm "$user/Dropwell"

	# The entries installed in the prefix show in Nemo, Dolphin, Caja and
	# PCManFM-Qt when the prefix's share folder is one they read: integrate
	# then writes the user's entries for Thunar and Nautilus only.
	data_dirs=$prefix/share
	run "$host" integrate
	check "integrate exits 0" 0 "$status"
	check "integrate makes Nautilus scripts for the system add-ons" \
		$'Copy Attributes\xe2\x80\xa6\nCut Attributes\xe2\x80\xa6\nPaste Attributes' \
		"$(LC_ALL=C ls "$tmp/data/nautilus/scripts" 2>&1)"
	check "integrate leaves the managers that show the installed entries alone" "" \
		"$(ls "$tmp/data/nemo/actions" "$tmp/data/kio/servicemenus" "$tmp/data/file-manager/actions" 2>/dev/null)"
	for folder in nemo/actions kio/servicemenus file-manager/actions; do
		[[ $out == *"  installed with wellkit in $prefix/share/$folder"$'\n'* ]] ||
			{ echo "FAIL: integrate does not name $prefix/share/$folder: $out" >&2; fail=1; }
	done
	run "$host" integrate --remove
	check "integrate --remove exits 0" 0 "$status"
	check "integrate --remove keeps the installed entries" \
		"wellkit.Dropwell.nemo_action wellkit.Dupwell.nemo_action wellkit.Snipwell.nemo_action" \
		"$(cd "$prefix/share/nemo/actions" && echo wellkit.*)"
	# Elsewhere, the user gets every entry.
	data_dirs=/nonexistent
	run "$host" integrate
	check "integrate without the installed entries exits 0" 0 "$status"
	check "integrate without the installed entries writes the user's" \
		"wellkit-Dropwell.nemo_action wellkit-Dupwell.nemo_action wellkit-Snipwell.nemo_action" \
		"$(cd "$tmp/data/nemo/actions" && echo wellkit*)"
	run "$host" integrate --remove
	check "integrate --remove exits 0 again" 0 "$status"
	data_dirs=/usr/local/share:/usr/share

	run "$host" Nowhere notes.txt
	check "an add-on that is nowhere" "1 wellkit: no add-on named \"Nowhere\" in /boot/home/config/add-ons/Tracker ($user) or $system
wellkit: 'wellkit --list' lists the installed add-ons
wellkit: to install an add-on, start its file as a program and answer \"Move\" (it moves itself into that folder), or copy the file there; or name an add-on by the path of its file"$'\n' "$status $err"

	# Every library the programs loaded came from the prefix or the system.
	if grep -l -F "$build" "$tmp"/ld/run* >/dev/null 2>&1; then
		echo "FAIL: a program looked into the build folder:" >&2
		grep -h -F "$build" "$tmp"/ld/run* | head -5 >&2
		fail=1
	fi
	if ! grep -q -F "$prefix/lib/wellkit/libwellkit-platform.so" "$tmp"/ld/run*; then
		echo "FAIL: the loader's trace never shows the installed platform library" >&2
		fail=1
	fi
	exit $fail
fi

build=$(realpath "$1") source=$(realpath "$2") version=$3
for tool in getfattr setfattr readelf; do
	if ! command -v $tool >/dev/null; then
		echo "SKIP: $tool is missing (package attr or binutils)"
		exit 77
	fi
done
tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/wellkit-install.XXXXXX")")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
if ! "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
	cat "$tmp/install.log" >&2
	echo "FAIL: cmake --install" >&2
	exit 1
fi

fail=0
# The installed programs' library paths stay inside the prefix. An add-on's
# name the prefix's library folder alone, never a folder relative to the
# add-on: a copy of it in a user's Tracker folder would then look in the
# boot volume.
while IFS= read -r -d '' file; do
	head -c 4 "$file" | grep -q $'\x7fELF' || continue
	runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
	case ${file#"$prefix/"} in
		lib/wellkit/add-ons/*)
			if [[ $runpath != "$prefix/lib/wellkit" ]]; then
				echo "FAIL: ${file#"$prefix/"} has the library path \"$runpath\"" >&2
				fail=1
			fi
			continue
			;;
	esac
	IFS=: read -r -a entries <<<"$runpath"
	for entry in "${entries[@]}"; do
		case $entry in
			'$ORIGIN' | '$ORIGIN/'* | "$prefix/"*) ;;
			*)
				echo "FAIL: ${file#"$prefix/"} has the library path entry \"$entry\"" >&2
				fail=1
				;;
		esac
	done
done < <(find "$prefix" -type f -print0)
# The build's add-ons name the build's library folder alone: a copy that
# moved out of the build looks nowhere near where it lies.
for file in "$build/add-ons/"*; do
	runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
	while [[ $runpath == */ ]]; do runpath=${runpath%/}; done
	if [[ $runpath != "$build/lib" ]]; then
		echo "FAIL: the build's ${file#"$build/"} has the library path \"$runpath\"" >&2
		fail=1
	fi
done

# The installed manual page names this prefix's folders, as roff writes
# them (a hyphen as \-), and never a placeholder.
page=$(zcat "$prefix/share/man/man1/wellkit.1.gz")
prefix_roff=${prefix//-/\\-}
for folder in lib/wellkit/add\\-ons/Tracker share/doc/wellkit; do
	if ! grep -q -F "$prefix_roff/$folder" <<<"$page"; then
		echo "FAIL: the installed manual page does not name $prefix/${folder//\\/}" >&2
		fail=1
	fi
done
if grep -q 'PREFIX' <<<"$page"; then
	echo "FAIL: the installed manual page names PREFIX" >&2
	fail=1
fi

cp "$0" "$source/tests/install/golden/"* "$tmp/"
# The build and the source are hidden when a mount namespace can be made:
# as root, or as a user where user namespaces are allowed.
hide=()
case $tmp/ in
	"$build/"* | "$source/"*) ;;
	*)
		# Each way is tried on a scratch folder first: a container may let a
		# namespace be made but no file system be mounted in it.
		mkdir "$tmp/probe"
		probe='mount -t tmpfs -o ro tmpfs "$1"'
		if [[ $(id -u) -eq 0 ]] && unshare -m sh -c "$probe" probe "$tmp/probe" 2>/dev/null; then
			hide=(unshare -m)
		elif unshare -rm sh -c "$probe" probe "$tmp/probe" 2>/dev/null; then
			hide=(unshare -rm)
		fi
		;;
esac
scenario=("$tmp/$(basename "$0")" --scenario "$tmp" "$prefix" "$build" "$version")
if [[ ${#hide[@]} -gt 0 ]]; then
	scenario+=(hidden)
	"${hide[@]}" bash -c 'mount -t tmpfs -o ro tmpfs "$1" && mount -t tmpfs -o ro tmpfs "$2" && shift 2 && exec bash "$@"' \
		hide "$build" "$source" "${scenario[@]}" || fail=1
else
	echo "note: no mount namespace here; the build stays visible, and the loader's trace shows it unused"
	bash "${scenario[@]}" visible || fail=1
fi
exit $fail
