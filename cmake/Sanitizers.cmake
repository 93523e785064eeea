# WELLKIT_SANITIZE=address builds everything with ASan and UBSan,
# WELLKIT_SANITIZE=thread with TSan. Flags apply to every target, so the
# platform library, the host and the add-ons agree on one runtime.
if(WELLKIT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(WELLKIT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WELLKIT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "WELLKIT_SANITIZE must be empty, 'address' or 'thread'")
endif()
