# The Debian package, made by CPack from the install rules
# (cmake/Install.cmake): `cpack -G DEB` in a build folder, or
# scripts/package.sh for a Release build. It is named
# wellkit_VERSION_ARCH.deb with the version that `wellkit --version`
# prints, installs under /usr, and takes its dependencies from the
# binaries (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME wellkit)
set(CPACK_PACKAGE_VENDOR "the Wellkit developers")
set(CPACK_PACKAGE_VERSION ${WELLKIT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "file-manager add-ons that move file attributes through the clipboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Three add-ons carry the string attributes of files (user.* extended
attributes such as a comment, tags or where a download came from) through
the clipboard: Snipwell cuts them from a file after letting you choose
which, Dupwell copies them, and Dropwell pastes them onto other files. The
host program wellkit runs them as a file manager would, with a window on
the display, on the terminal or headless from a script, and puts them into
the menus of the Linux file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A placeholder until the project has an address of its own.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Wellkit developers <wellkit@example.org>")
# Depends comes from the binaries, through dpkg-shlibdeps, at packing time
# (cmake/PackageDepends.cmake says why not through CPack's own scan).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# bash loads the installed completion only through bash-completion, which
# a minimal Debian lacks; apt installs what a package recommends.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake)
set(CPACK_WELLKIT_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_WELLKIT_BINARIES ${CMAKE_BINARY_DIR}/bin/wellkit ${CMAKE_BINARY_DIR}/lib/libwellkit-platform.so
    ${CMAKE_BINARY_DIR}/lib/libwellkit-fltk.so ${CMAKE_BINARY_DIR}/lib/libwellkit-notify.so
    ${WELLKIT_ADDON_DIR}/Snipwell
    ${WELLKIT_ADDON_DIR}/Dupwell ${WELLKIT_ADDON_DIR}/Dropwell)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A native package's changelog, as Debian wants it in the doc folder; it
# names this version, dated by the last commit when the sources are a git
# checkout (so a rebuild makes the same file), else by the time of the
# configure.
set(changelog_date "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%aD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT changelog_date)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
string(CONCAT changelog
  "wellkit (${WELLKIT_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the project's install rules.\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${changelog_date}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/changelog CONTENT "${changelog}" @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
  VERBATIM)
add_custom_target(wellkit_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${WELLKIT_INSTALL_DOCDIR})

include(CPack)
