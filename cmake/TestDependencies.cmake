# Decides whether the test suite is built, from WELLKIT_TESTS and the
# libraries the tests link beyond the build's own: GoogleTest, and GLib's
# key-file and shell parsers, which read back the file managers' entries.
# Nothing is looked for when WELLKIT_TESTS is OFF.
#
#   AUTO (the default)  the tests are built when both are found; when one
#                       is missing, one line says which Debian packages
#                       and which set-up flag bring them, and the build
#                       goes on without the tests;
#   ON                  the same line, as an error that stops the configure;
#   OFF                 no tests.
#
# Sets WELLKIT_BUILD_TESTS, and with it the targets GTest::gtest,
# GTest::gtest_main and PkgConfig::GLIB.
set(WELLKIT_BUILD_TESTS OFF)
string(TOUPPER "${WELLKIT_TESTS}" tests_choice)
if(tests_choice MATCHES "^(OFF|NO|FALSE|0|N)$")
  return()
endif()
if(NOT tests_choice MATCHES "^(AUTO|ON|YES|TRUE|1|Y)$")
  message(FATAL_ERROR "WELLKIT_TESTS is \"${WELLKIT_TESTS}\": give AUTO, ON or OFF")
endif()

set(missing_names "")
set(missing_packages "")
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  list(APPEND missing_names GoogleTest)
  list(APPEND missing_packages libgtest-dev libgmock-dev)
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(GLIB QUIET IMPORTED_TARGET glib-2.0)
endif()
if(NOT GLIB_FOUND)
  list(APPEND missing_names GLib)
  list(APPEND missing_packages libglib2.0-dev)
  if(NOT PkgConfig_FOUND)
    list(APPEND missing_packages pkg-config)
  endif()
endif()

if(NOT missing_names)
  set(WELLKIT_BUILD_TESTS ON)
  return()
endif()
list(JOIN missing_names " and " missing_names)
list(JOIN missing_packages " " missing_packages)
set(note "the tests need ${missing_names} (Debian packages ${missing_packages}; `bash scripts/setup-debian.sh --test` installs them)")
if(tests_choice STREQUAL "AUTO")
  message(STATUS "Tests not built: ${note}; -DWELLKIT_TESTS=OFF leaves them out without this note")
else()
  message(FATAL_ERROR "WELLKIT_TESTS is ON, but ${note}")
endif()
