# The file managers' entries installed with wellkit, for every user, so
# that the managers that read their entries from $XDG_DATA_DIRS show the
# add-ons with no step of the user's, and lose them when wellkit goes:
#
#   PREFIX/share/nemo/actions/wellkit.NAME.nemo_action           Nemo
#   PREFIX/share/kio/servicemenus/wellkit.NAME.desktop           Dolphin
#   PREFIX/share/file-manager/actions/wellkit.NAME.desktop       Caja-Actions,
#                                                                PCManFM-Qt
#
# for Snipwell, Dupwell and Dropwell. They run PREFIX/bin/wellkit, so they
# are written at install time, when the prefix is known (cmake --install
# --prefix, or CPack's /usr), by wellkit-installed-entries from the code
# that `wellkit integrate` writes the user's entries with; integrate then
# writes none of its own where one of these shows. KIO runs a service menu
# only when root owns it or it is executable: an install by root, or staged
# for a package (DESTDIR), gets plain files, as Debian wants them; any
# other install gets the executable bit on the service menus.
install(CODE "
  set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
  set(executable)
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT uid STREQUAL \"0\")
      set(executable --executable)
    endif()
  endif()
  execute_process(COMMAND \"$<TARGET_FILE:wellkit-installed-entries>\"
                          \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wellkit\"
                          \"\$ENV{DESTDIR}\${share}\" \${executable}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"the file managers' entries could not be written\")
  endif()
  foreach(folder nemo/actions kio/servicemenus file-manager/actions)
    file(GLOB written RELATIVE \"\$ENV{DESTDIR}\${share}/\${folder}\"
         \"\$ENV{DESTDIR}\${share}/\${folder}/wellkit.*\")
    foreach(leaf IN LISTS written)
      message(STATUS \"Installing: \$ENV{DESTDIR}\${share}/\${folder}/\${leaf}\")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${share}/\${folder}/\${leaf}\")
    endforeach()
  endforeach()
")
