# wellkit_add_addon(NAME SOURCES...) builds one add-on: a single ELF file at
# build/add-ons/NAME that the host can load (it exports process_refs) and
# that also runs as a program (it names the dynamic loader and has an entry
# point that calls its main). It carries the note of the platform's layout
# it was compiled with (PlatformLayout.h), without which neither the host
# nor the platform library runs it. The caller may set LIBRARY_OUTPUT_DIRECTORY
# afterwards to build a test add-on elsewhere.

# The dynamic loader the add-ons name, taken from a freshly linked program.
if(NOT WELLKIT_INTERPRETER)
  set(probe_dir ${CMAKE_BINARY_DIR}/interp-probe)
  file(WRITE ${probe_dir}/probe.c "int main(void) { return 0; }\n")
  try_compile(probe_ok ${probe_dir}/build ${probe_dir}/probe.c
              COPY_FILE ${probe_dir}/probe)
  if(probe_ok)
    execute_process(COMMAND readelf -p .interp ${probe_dir}/probe
                    OUTPUT_VARIABLE interp_dump ERROR_QUIET)
    string(REGEX MATCH "/[^ \n\t]*ld[^ \n\t]*" WELLKIT_INTERPRETER "${interp_dump}")
  endif()
  if(NOT WELLKIT_INTERPRETER)
    message(FATAL_ERROR "Could not find the dynamic loader's path")
  endif()
  set(WELLKIT_INTERPRETER ${WELLKIT_INTERPRETER} CACHE STRING "Dynamic loader named by add-ons")
endif()

function(wellkit_add_addon name)
  add_library(${name} SHARED ${ARGN} $<TARGET_OBJECTS:wellkit_addon_start>
              $<TARGET_OBJECTS:wellkit_addon_layout>)
  target_link_libraries(${name} PRIVATE wellkit_platform)
  # Symbols keep default visibility so that the add-on's own plain
  # declaration of process_refs is exported; the version script then makes
  # every other symbol local. The platform library is found through the
  # absolute RUNPATH into this build alone: a path relative to the add-on
  # ($ORIGIN) would name a folder of wherever a copy of it lies, such as
  # the boot volume, where anyone who can write there could plant a
  # library of that name.
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${WELLKIT_ADDON_DIR}
    BUILD_RPATH "${CMAKE_BINARY_DIR}/lib"
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/platform/addon-start/addon.map)
  target_link_options(${name} PRIVATE
    -Wl,-e,wellkit_addon_start_entry -Wl,-z,now -Wl,--no-undefined
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/platform/addon-start/addon.map)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND chmod 0755 $<TARGET_FILE:${name}>)
  # The on-screen backend is loaded at run time, so nothing links it.
  if(TARGET wellkit_fltk)
    add_dependencies(${name} wellkit_fltk)
  endif()
endfunction()

# wellkit_add_deliverable(NAME SOURCES...) builds one of the three
# deliverables (Snipwell, Dupwell, Dropwell): an add-on made of its own
# sources, the add-on frame (wellkit_frame, shared/) and its resources from
# resources/, all compiled with WELLKIT_DELIVERABLE_<UPPERCASE NAME>=1.
function(wellkit_add_deliverable name)
  wellkit_add_addon(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE wellkit_frame)
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name} PRIVATE WELLKIT_DELIVERABLE_${upper}=1)
  if(COMMAND wellkit_attach_resources)
    wellkit_attach_resources(${name})
  endif()
endfunction()
