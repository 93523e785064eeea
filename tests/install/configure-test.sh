#!/usr/bin/env bash
# The configure needs only what the build needs: with a library of the
# tests missing, the default configure goes on without the tests and says,
# in one line, which Debian packages and which set-up flag bring it; asked
# for the tests (-DWELLKIT_TESTS=ON), it stops with that line; with the
# tests off, it looks for nothing and says nothing. GLib is the build's own
# (GIO sends the desktop notifications): without it the configure stops,
# naming the package, whatever the tests' choice. A missing GoogleTest is
# played by CMake's CMAKE_DISABLE_FIND_PACKAGE_GTest, a missing GLib by a
# pkg-config search path that holds nothing.
#
# Usage: configure-test.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wellkit-configure.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cmake=${CMAKE:-cmake}
flag='`bash scripts/setup-debian.sh --test` installs them'
gtest="the tests need GoogleTest (Debian packages libgtest-dev libgmock-dev; $flag)"
gio="wellkit's desktop notifications need GIO (Debian package libglib2.0-dev; \`bash scripts/setup-debian.sh\` installs it)"
mkdir "$tmp/no-pkg-config-files"

# Each case: its name | WELLKIT_TESTS | the libraries taken away | the
# configure's exit (0 or fail) | the line it must print, empty for none |
# whether the tests are configured.
cases=(
	"all found|AUTO||0||yes"
	"GoogleTest missing|AUTO|GTest|0|-- Tests not built: $gtest; -DWELLKIT_TESTS=OFF leaves them out without this note|no"
	"asked for, GoogleTest missing|ON|GTest|fail|WELLKIT_TESTS is ON, but $gtest|no"
	"tests off, GoogleTest missing|OFF|GTest|0||no"
	"GLib missing|AUTO|GLib|fail|$gio|no"
	"tests off, GLib missing|OFF|GLib|fail|$gio|no"
)

fail=0
n=0
for case in "${cases[@]}"; do
	IFS='|' read -r name choice missing expected_exit expected_line expect_tests <<<"$case"
	n=$((n + 1))
	build=$tmp/build$n
	args=(-S "$source" -B "$build" -DWELLKIT_TESTS="$choice" -DWELLKIT_BENCH=OFF -DWELLKIT_FLTK=OFF)
	environment=()
	for library in $missing; do
		case $library in
			GTest) args+=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) ;;
			GLib) environment+=(PKG_CONFIG_LIBDIR="$tmp/no-pkg-config-files" PKG_CONFIG_PATH=) ;;
		esac
	done
	status=0
	env "${environment[@]}" "$cmake" "${args[@]}" >"$tmp/out$n" 2>&1 || status=$?
	failed_before=$fail
	fail=0
	# CMake wraps an error's text; its words are compared as one line.
	joined=$(tr '\n' ' ' <"$tmp/out$n" | tr -s ' ')
	if [[ $expected_exit == 0 && $status -ne 0 || $expected_exit == fail && $status -eq 0 ]]; then
		echo "FAIL: $name: the configure exited with $status" >&2
		fail=1
	fi
	if [[ -n $expected_line ]]; then
		if [[ $expected_exit == 0 ]] && ! grep -q -x -F -- "$expected_line" "$tmp/out$n"; then
			echo "FAIL: $name: the configure does not print the line: $expected_line" >&2
			fail=1
		elif [[ $expected_exit == fail && $joined != *"$expected_line"* ]]; then
			echo "FAIL: $name: the configure's error does not say: $expected_line" >&2
			fail=1
		fi
	elif grep -q -i 'tests not built\|the tests need' "$tmp/out$n"; then
		echo "FAIL: $name: the configure speaks of the tests' libraries:" >&2
		grep -i 'tests not built\|the tests need' "$tmp/out$n" >&2
		fail=1
	fi
	tests=no
	[[ -f $build/tests/CTestTestfile.cmake ]] && tests=yes
	if [[ $tests != "$expect_tests" ]]; then
		echo "FAIL: $name: tests configured: $tests, expected $expect_tests" >&2
		fail=1
	fi
	if ((fail)); then
		echo "--- the configure's output ($name):" >&2
		cat "$tmp/out$n" >&2
	fi
	fail=$((fail | failed_before))
done
exit $fail
