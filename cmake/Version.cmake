# WELLKIT_VERSION: the version that `wellkit --version` prints, the manual
# page names and the Debian package carries.
#
# A release (sources that are not a git checkout, or a checkout of the tag
# vPROJECT_VERSION) is PROJECT_VERSION itself. Any other commit is a
# development build, PROJECT_VERSION+gitDATE.HASH with the commit's date
# (UTC, to the second) and short hash, so that each later commit carries a
# larger version in Debian's ordering and a rebuilt package replaces the
# installed one. A checkout with uncommitted changes to its files adds
# .dirtyTIME, the time of the configure (UTC, to the second): each package
# rebuilt from changed sources is larger still, since apt keeps an
# installed package whose version equals the one offered.
#
# The configure runs again when the checkout moves to another commit (the
# build depends on git's record of HEAD's moves), so the version follows
# commits without a manual re-configure.
set(WELLKIT_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(NOT GIT_FOUND OR NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
  return()
endif()

execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                        --git-path HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE head_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  return()
endif()
string(REPLACE "\n" ";" head_files "${head_files}")
foreach(file IN LISTS head_files)
  if(EXISTS "${file}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    break()
  endif()
endforeach()

execute_process(COMMAND ${GIT_EXECUTABLE} describe --exact-match --tags --match v${PROJECT_VERSION} HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
if(result EQUAL 0)
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
          ${GIT_EXECUTABLE} log -1 --format=%cd.%h --date=format-local:%Y%m%d%H%M%S HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT commit MATCHES "^[0-9]+\\.[0-9a-f]+$")
  return()
endif()
set(WELLKIT_VERSION ${PROJECT_VERSION}+git${commit})
execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(result EQUAL 0 AND changes)
  string(TIMESTAMP now "%Y%m%d%H%M%S" UTC)
  string(APPEND WELLKIT_VERSION .dirty${now})
endif()
