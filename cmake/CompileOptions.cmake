# The options every C++ source of the project is compiled with, applied
# here to every target so that none can miss them.
#
# Warnings: on, and treated as errors in CI so the tree stays clean.
option(WELLKIT_WERROR "Treat warnings as errors" OFF)
set(WELLKIT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Wno-multichar)
if(WELLKIT_WERROR)
  list(APPEND WELLKIT_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${WELLKIT_WARNINGS}>")

# Nothing replaces a shared object's own functions from outside (the
# platform library and its backend module; the add-ons export only their
# entry), so calls between them are bound and inlined within the object
# instead of going through its symbol table.
add_compile_options(-fno-semantic-interposition)
