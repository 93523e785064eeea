# Run by the install step, after cmake/Install.cmake has set
# WELLKIT_MAN_SOURCE (docs/wellkit.1.in), WELLKIT_MAN_WORK (a folder of the
# build), WELLKIT_MAN_DIR (the pages' folder under the prefix) and
# WELLKIT_VERSION: writes the manual page for the prefix being installed
# to (CMake's --prefix, or CPack's /usr), so that it names the installed
# paths, compresses it as Debian installs pages and installs it.
include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)
wellkit_write_man_page("${WELLKIT_MAN_SOURCE}" "${WELLKIT_MAN_WORK}/wellkit.1"
  "${CMAKE_INSTALL_PREFIX}" "${WELLKIT_VERSION}")
execute_process(COMMAND gzip -9 -n -c "${WELLKIT_MAN_WORK}/wellkit.1"
  OUTPUT_FILE "${WELLKIT_MAN_WORK}/wellkit.1.gz" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the manual page (${result})")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${WELLKIT_MAN_DIR}" TYPE FILE
  FILES "${WELLKIT_MAN_WORK}/wellkit.1.gz")
