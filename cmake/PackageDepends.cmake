# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian
# package: the package's Depends, computed by dpkg-shlibdeps from the
# programs and libraries it ships, here as they lie in the build, with the
# build's lib folder as the search path of the package's own platform
# library.
#
# CPack's own dependency scan is off on purpose: with it, CPack also adds
# maintainer scripts that run ldconfig for any library under /usr/lib, even
# in a private folder such as /usr/lib/wellkit that ldconfig never reads;
# and a package with a postrm script is left half-registered ("rc") by
# `apt remove` until it is purged.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(shlibdeps dpkg-shlibdeps)
if(NOT shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) computes the package's dependencies")
endif()
set(binaries "")
foreach(file IN LISTS CPACK_WELLKIT_BINARIES)
  if(EXISTS "${file}")
    list(APPEND binaries "${file}")
  endif()
endforeach()
# dpkg-shlibdeps wants to run in a source package: a folder with
# debian/control naming the package.
set(work "${CPACK_WELLKIT_BUILD_DIR}/package/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "Source: wellkit\n\nPackage: wellkit\nArchitecture: any\n")
execute_process(COMMAND ${shlibdeps} -O "-l${CPACK_WELLKIT_BUILD_DIR}/lib" ${binaries}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${result}):\n${problems}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
