# The install rules: `cmake --install BUILD [--prefix PREFIX]`, and the
# Debian package that CPack makes from the same rules (cmake/Package.cmake).
#
#   PREFIX/bin/wellkit                          the host
#   PREFIX/lib/wellkit/libwellkit-platform.so   the platform library
#   PREFIX/lib/wellkit/libwellkit-fltk.so       the on-screen backend module
#   PREFIX/lib/wellkit/libwellkit-notify.so     the desktop-notification module
#   PREFIX/lib/wellkit/add-ons/Tracker/NAME     the add-ons, in the system
#                                               add-ons folder
#   PREFIX/share/man/man1/wellkit.1.gz          the manual page, naming PREFIX
#   PREFIX/share/bash-completion/completions/wellkit
#   PREFIX/share/icons/hicolor/{16x16,32x32}/apps/wellkit.png
#   PREFIX/share/doc/wellkit/                   README.md, docs/, copyright
#
# Installed programs find the platform library inside PREFIX only: the host
# through $ORIGIN/../lib/wellkit, an add-on through the absolute
# PREFIX/lib/wellkit alone, so that a copy a user puts into their own
# Tracker folder still starts and still loads the install's library: a
# path relative to the add-on would name a folder of wherever the copy
# lies. The build tree keeps its own absolute path (BUILD_RPATH).
include(GNUInstallDirs)

set(WELLKIT_INSTALL_LIBDIR lib/wellkit)
set(WELLKIT_INSTALL_ADDONDIR ${WELLKIT_INSTALL_LIBDIR}/add-ons/Tracker)
set(WELLKIT_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/wellkit)

# Each installed program or library gets its installed library path from
# the install step itself, after the copy: file(RPATH_SET) writes it in
# place, so that the path can name the prefix given at install time
# (cmake --install --prefix, or CPack's /usr). The build links each one
# with its build-tree path as it always had (BUILD_WITH_INSTALL_RPATH keeps
# CMake from editing it, which would leave an empty entry, the current
# folder, at its end), and with room for the installed path: its last
# entry carries trailing slashes, which the loader ignores.
set(WELLKIT_RUNPATH_ROOM 256)
string(REPEAT "/" ${WELLKIT_RUNPATH_ROOM} runpath_room)

# wellkit_install_runpath(TARGET FILE INSTALLED) sets TARGET's build path
# (its BUILD_RPATH, or the build's lib folder when it has none) with that
# room, and has the install write INSTALLED (a ':'-separated path in which
# @PREFIX@ stands for the install prefix; empty for none) into the copy at
# FILE, relative to the prefix.
function(wellkit_install_runpath target file installed)
  get_target_property(build ${target} BUILD_RPATH)
  if(NOT build)
    set(build "${CMAKE_BINARY_DIR}/lib")
  endif()
  string(REPLACE ";" ":" build "${build}")
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}${runpath_room}")
  string(REPLACE "@PREFIX@" "\${CMAKE_INSTALL_PREFIX}" installed "${installed}")
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                     NEW_RPATH \"${installed}\")")
endfunction()

install(TARGETS wellkit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
wellkit_install_runpath(wellkit ${CMAKE_INSTALL_BINDIR}/wellkit "$ORIGIN/../${WELLKIT_INSTALL_LIBDIR}")
install(TARGETS wellkit_platform LIBRARY DESTINATION ${WELLKIT_INSTALL_LIBDIR})
if(TARGET wellkit_fltk)
  # Loaded by the platform library, whose copy the process already has.
  install(TARGETS wellkit_fltk LIBRARY DESTINATION ${WELLKIT_INSTALL_LIBDIR})
  wellkit_install_runpath(wellkit_fltk ${WELLKIT_INSTALL_LIBDIR}/libwellkit-fltk.so "")
endif()
# Loaded by the host from the platform library's folder; it needs GIO only.
install(TARGETS wellkit_notify LIBRARY DESTINATION ${WELLKIT_INSTALL_LIBDIR})
wellkit_install_runpath(wellkit_notify ${WELLKIT_INSTALL_LIBDIR}/libwellkit-notify.so "")
# An add-on finds the library through the absolute path, wherever it lies.
foreach(addon Snipwell Dupwell Dropwell)
  install(TARGETS ${addon}
    LIBRARY DESTINATION ${WELLKIT_INSTALL_ADDONDIR}
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
  wellkit_install_runpath(${addon} ${WELLKIT_INSTALL_ADDONDIR}/${addon}
    "@PREFIX@/${WELLKIT_INSTALL_LIBDIR}")
endforeach()

# The icon pair the add-ons carry, exported from Dupwell's resources by the
# host itself.
set(icon_dir ${CMAKE_BINARY_DIR}/install-icons)
add_custom_command(OUTPUT ${icon_dir}/Dupwell-BEOS_L_STD_ICON.png ${icon_dir}/Dupwell-BEOS_M_STD_ICON.png
  COMMAND sh -c "WELLKIT_BOOT=\"$1/boot\" \"$2\" --resources \"$3\" --png \"$1\" > /dev/null"
          sh ${icon_dir} $<TARGET_FILE:wellkit> $<TARGET_FILE:Dupwell>
  DEPENDS wellkit Dupwell
  COMMENT "Icons for the install"
  VERBATIM)
add_custom_target(wellkit_install_icons ALL DEPENDS ${icon_dir}/Dupwell-BEOS_L_STD_ICON.png)
install(FILES ${icon_dir}/Dupwell-BEOS_L_STD_ICON.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME wellkit.png)
install(FILES ${icon_dir}/Dupwell-BEOS_M_STD_ICON.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/16x16/apps RENAME wellkit.png)

# The manual page, with the version and the installed paths. The build's
# copy (build/man/wellkit.1, which the tests read) names the configured
# prefix; the install writes the page again for the prefix it installs to
# (cmake/InstallManPage.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake)
wellkit_write_man_page(${PROJECT_SOURCE_DIR}/docs/wellkit.1.in ${CMAKE_BINARY_DIR}/man/wellkit.1
  ${CMAKE_INSTALL_PREFIX} ${WELLKIT_VERSION})
install(CODE "set(WELLKIT_MAN_SOURCE \"${PROJECT_SOURCE_DIR}/docs/wellkit.1.in\")
              set(WELLKIT_MAN_WORK \"${CMAKE_BINARY_DIR}/man/install\")
              set(WELLKIT_MAN_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")
              set(WELLKIT_VERSION \"${WELLKIT_VERSION}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallManPage.cmake)

install(FILES ${PROJECT_SOURCE_DIR}/completion/wellkit
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
  DESTINATION ${WELLKIT_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${WELLKIT_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

include(${PROJECT_SOURCE_DIR}/cmake/MenuEntries.cmake)
