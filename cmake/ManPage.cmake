# wellkit_write_man_page(SOURCE OUTPUT PREFIX VERSION) writes the manual
# page from SOURCE (docs/wellkit.1.in) to OUTPUT, naming the installed
# paths under PREFIX and the version VERSION. Used by the configure for
# the build's copy and by the install step (cmake/InstallManPage.cmake).
function(wellkit_write_man_page source output prefix version)
  # roff takes a backslash as an escape and a bare - as a hyphen.
  string(REPLACE "\\" "\\e" WELLKIT_MAN_PREFIX "${prefix}")
  string(REPLACE "-" "\\-" WELLKIT_MAN_PREFIX "${WELLKIT_MAN_PREFIX}")
  set(WELLKIT_VERSION "${version}")
  configure_file("${source}" "${output}" @ONLY)
endfunction()
