# Warnings used for every target of the project: on, and treated as errors
# in CI so the tree stays clean.
option(WELLKIT_WERROR "Treat warnings as errors" OFF)
set(WELLKIT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Wno-multichar)
if(WELLKIT_WERROR)
  list(APPEND WELLKIT_WARNINGS -Werror)
endif()

function(wellkit_warnings target)
  target_compile_options(${target} PRIVATE ${WELLKIT_WARNINGS})
endfunction()
