# wellkit_add_test(NAME ...) registers one test with CTest, in one of two
# forms:
#
#   wellkit_add_test(NAME SOURCES src... [LIBRARIES lib...] [NO_GTEST_MAIN]
#                    [DEFINITIONS def...] [INCLUDES dir...] [DEPENDS target...]
#                    [DISCOVERY_TIMEOUT s] [TIMEOUT s] [ENVIRONMENT var=value...]
#                    [LABELS label...])
#     builds the GoogleTest program NAME from the sources, linked with the
#     libraries and GoogleTest's main (NO_GTEST_MAIN: the sources bring
#     their own), and registers each of its test cases under its own name
#     (gtest_discover_tests, after the build).
#
#   wellkit_add_test(NAME COMMAND program arg... [TIMEOUT s]
#                    [ENVIRONMENT var=value...] [LABELS label...]
#                    [SKIP_RETURN_CODE n])
#     registers one test NAME that runs the command (a program target's
#     name stands for its file); exiting with SKIP_RETURN_CODE marks it
#     skipped.
#
# DEPENDS names the programs a test program starts (the host, add-ons,
# helpers): those the build has are built before it; one the configuration
# leaves out is passed over. A test program gets the project's warnings as
# every target does.
function(wellkit_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_GTEST_MAIN"
    "DISCOVERY_TIMEOUT;TIMEOUT;SKIP_RETURN_CODE"
    "SOURCES;COMMAND;LIBRARIES;DEFINITIONS;INCLUDES;DEPENDS;ENVIRONMENT;LABELS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wellkit_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_SOURCES AND arg_COMMAND OR NOT arg_SOURCES AND NOT arg_COMMAND)
    message(FATAL_ERROR "wellkit_add_test(${name}): give either SOURCES or COMMAND")
  endif()
  if(arg_COMMAND AND (arg_DEPENDS OR arg_LIBRARIES OR arg_DEFINITIONS OR arg_INCLUDES))
    message(FATAL_ERROR "wellkit_add_test(${name}): a COMMAND test builds nothing of its own")
  endif()

  set(properties "")
  if(DEFINED arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(arg_LABELS)
    list(APPEND properties LABELS "${arg_LABELS}")
  endif()
  if(DEFINED arg_SKIP_RETURN_CODE)
    list(APPEND properties SKIP_RETURN_CODE ${arg_SKIP_RETURN_CODE})
  endif()

  if(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
    return()
  endif()

  if(DEFINED arg_SKIP_RETURN_CODE)
    message(FATAL_ERROR "wellkit_add_test(${name}): a GoogleTest program skips with GTEST_SKIP")
  endif()
  add_executable(${name} ${arg_SOURCES})
  if(arg_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  endif()
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_INCLUDES)
    target_include_directories(${name} PRIVATE ${arg_INCLUDES})
  endif()
  set(discovery "")
  if(DEFINED arg_DISCOVERY_TIMEOUT)
    set(discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  # A case of a value-parameterised test is registered under the name its
  # test gives it (SelectionEndToEnd/SelectionScenario.Test/CaseName), not
  # with its printed value behind.
  if(properties)
    gtest_discover_tests(${name} ${discovery} NO_PRETTY_VALUES PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} ${discovery} NO_PRETTY_VALUES)
  endif()

  foreach(dependency IN LISTS arg_DEPENDS)
    if(TARGET ${dependency})
      add_dependencies(${name} ${dependency})
    endif()
  endforeach()
endfunction()
