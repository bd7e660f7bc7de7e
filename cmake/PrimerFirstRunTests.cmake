# Registers every test of a primer_first_run executable as its own CTest test.
#
#   include(PrimerFirstRunTests)
#   primer_first_run_add_tests(TARGET primer_first_run
#                              [TEST_PREFIX prefix]       # default: "<target>."
#                              [WORKING_DIRECTORY dir]    # default: the target's output folder
#                              [EXTRA_ARGS arg...]        # passed to every test run
#                              [PROPERTIES name value...] # set on every test
#                              [TIMEOUT seconds]          # per test; default 120
#                              [DISCOVERY_TIMEOUT seconds])
#
# After each build of the target, the executable is run with --list; every "NAME: test" or
# "NAME: benchmark" line becomes a test "<prefix>NAME" that runs the executable with --exact NAME,
# so `ctest -R first_install` runs the matching scenarios one by one. Each test has a time limit,
# so that a tool that hangs cannot hold a CI job for ever.

set(_pfr_add_tests_script "${CMAKE_CURRENT_LIST_DIR}/PrimerFirstRunAddTests.cmake")

function(primer_first_run_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;TEST_PREFIX;WORKING_DIRECTORY;TIMEOUT;DISCOVERY_TIMEOUT"
                        "EXTRA_ARGS;PROPERTIES")
  if(NOT arg_TARGET)
    message(FATAL_ERROR "primer_first_run_add_tests: TARGET is required")
  endif()
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${arg_TARGET}.")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "$<TARGET_FILE_DIR:${arg_TARGET}>")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()

  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_tests.cmake")
  get_property(emulator TARGET ${arg_TARGET} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()

  add_custom_command(
    TARGET ${arg_TARGET} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${arg_TARGET}>"
            -D "TEST_EXECUTOR=${emulator}"
            -D "TEST_PREFIX=${arg_TEST_PREFIX}"
            -D "TEST_WORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
            -D "TEST_EXTRA_ARGS=${arg_EXTRA_ARGS}"
            -D "TEST_PROPERTIES=TIMEOUT;${arg_TIMEOUT};${arg_PROPERTIES}"
            -D "TEST_DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
            -D "CTEST_FILE=${tests_file}"
            -P "${_pfr_add_tests_script}"
    VERBATIM)

  # Before the first build there is nothing to list: a single failing test says so.
  file(WRITE "${include_file}"
       "if(EXISTS \"${tests_file}\")\n"
       "  include(\"${tests_file}\")\n"
       "else()\n"
       "  add_test([==[${arg_TEST_PREFIX}NOT_BUILT]==] [==[${arg_TARGET}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
