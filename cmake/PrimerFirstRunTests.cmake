# Registers every test of a primer_first_run suite as its own CTest test, run against a `vorn`.
#
#   primer_first_run_add_tests(TARGET <suite target>         # primer_first_run::primer_first_run
#                              TOOL <target or path>         # the vorn the tests judge
#                              [TEST_PREFIX prefix]          # default: "<target name>."
#                              [WORKING_DIRECTORY dir]       # default: the suite's folder
#                              [EXTRA_ARGS arg...]           # passed to every test run
#                              [PROPERTIES name value...]    # set on every test
#                              [TIMEOUT seconds]             # per test; default 120, 0 for none
#                              [LAUNCH_TIMEOUT seconds]      # per launch; default 10, 0 for none
#                              [TRANSCRIPTS_DIR dir]         # default: "<prefix>transcripts"
#                              [NO_TRANSCRIPTS]              # keep no transcripts
#                              [DISCOVERY_TIMEOUT seconds]   # for the listing; default 60
#                              [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# The suite is run with --list; every "NAME: test" or "NAME: benchmark" line becomes a test
# "<prefix>NAME" that runs the suite with --exact NAME, so `ctest -R first_install` runs the
# matching scenarios one by one. TARGET is the suite built here (add_subdirectory, FetchContent)
# or the imported one an installed package gives (find_package), from any folder of the project.
# The project must enable testing (enable_testing() or include(CTest)), or ctest would find none
# of these tests and pass; with include(CTest) and BUILD_TESTING off, nothing is registered.
#
# TOOL names the `vorn` every test runs (TEST_BIN_EXE_vorn is set for each): an executable target,
# whose file is used once it is built (building the project builds it), or a path, relative to
# the current source folder. Only the suite's own project may leave it out, to run the stand-in
# beside the suite or the tool that TEST_BIN_EXE_vorn names when ctest runs.
#
# The listing runs after the build (POST_BUILD) or, by default when cross-compiling, when ctest
# reads the tests (PRE_TEST), so that it runs where the suite can run. Either way ctest lists the
# suite again when it finds it newer than its last listing, so a build of the suite's target alone
# leaves its tests ready too. A suite that cannot be listed fails the build (POST_BUILD) or gives
# one failing test "<prefix>LISTING_FAILED" that says why; before the suite is built there is one
# failing test "<prefix>NOT_BUILT" that says what to build.
#
# Each test has a time limit, so that a tool that hangs cannot hold a CI job for ever. With
# CMake 3.27 or later CTest ends a test that runs over it with SIGTERM first and kills it only
# after a grace of 5 seconds (PROPERTIES TIMEOUT_SIGNAL_GRACE_PERIOD changes it), so that the run
# ends its tools and removes its temporary homes; older versions kill it at once. `ctest --timeout`
# only sets the limit of tests that have none: with TIMEOUT 0 these tests have none, and follow it.
#
# Each test's environment says, before the caller's own ENVIRONMENT_MODIFICATION (which may
# change any of it) and before TEST_BIN_EXE_vorn:
#   TESTRUN_THREADS=1             the scenarios run one at a time (they take turns anyway), so
#                                 the report names a scenario when it starts, not when it ends
#   PFR_LAUNCH_TIMEOUT            LAUNCH_TIMEOUT: the suite ends a launch of the tool that takes
#                                 longer, with what it printed, and the scenario fails saying so,
#                                 long before CTest would end the test without a word (a hook
#                                 runs in milliseconds); unset with LAUNCH_TIMEOUT 0
#   TEST_UNDECLARED_OUTPUTS_DIR   TRANSCRIPTS_DIR, relative to the current build folder: a test
#                                 that fails leaves there the transcript of its scenario's
#                                 launches, in a folder named after the scenario, and its output
#                                 names it; unset with NO_TRANSCRIPTS

# `text` as one bracket argument that no character of it can end.
function(_pfr_bracket out text)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Each element of a list as a bracket argument, separated by spaces.
function(_pfr_bracket_list out)
  set(result "")
  foreach(element IN LISTS ARGN)
    _pfr_bracket(quoted "${element}")
    string(APPEND result " ${quoted}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Appends " NAME VALUE" to the variable `var`, each as a bracket argument.
function(_pfr_append_pair var name value)
  _pfr_bracket(quoted_name "${name}")
  _pfr_bracket(quoted_value "${value}")
  set(${var} "${${var}} ${quoted_name} ${quoted_value}" PARENT_SCOPE)
endfunction()

# Fails the configuration at the end of `dir` unless testing is enabled there by then.
function(_pfr_require_testing dir)
  if(NOT CMAKE_TESTING_ENABLED)
    message(FATAL_ERROR "primer_first_run_add_tests: testing is not enabled in ${dir}, so ctest "
                        "would find none of the tests registered there and pass: call "
                        "enable_testing() (or include(CTest)) in ${dir}/CMakeLists.txt")
  endif()
endfunction()

# Schedules _pfr_require_testing for the end of `dir`, once.
function(_pfr_require_testing_at_end dir)
  get_property(checked GLOBAL PROPERTY _PFR_TESTING_CHECKED)
  if(dir IN_LIST checked)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _PFR_TESTING_CHECKED "${dir}")
  _pfr_bracket(q_dir "${dir}")
  cmake_language(EVAL CODE
                 "cmake_language(DEFER DIRECTORY ${q_dir} CALL _pfr_require_testing ${q_dir})")
endfunction()

function(primer_first_run_add_tests)
  set(one_value TARGET TOOL TEST_PREFIX WORKING_DIRECTORY TIMEOUT LAUNCH_TIMEOUT TRANSCRIPTS_DIR
                DISCOVERY_TIMEOUT DISCOVERY_MODE)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_TRANSCRIPTS" "${one_value}" "EXTRA_ARGS;PROPERTIES")
  set(fn primer_first_run_add_tests)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET)
    message(FATAL_ERROR "${fn}: TARGET is required")
  endif()
  if(NOT TARGET "${arg_TARGET}")
    message(FATAL_ERROR "${fn}: TARGET ${arg_TARGET} is not a target; add the suite first "
                        "(find_package(primer_first_run CONFIG) or add_subdirectory)")
  endif()
  get_target_property(suite_type "${arg_TARGET}" TYPE)
  if(NOT suite_type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "${fn}: TARGET ${arg_TARGET} is not an executable")
  endif()
  get_target_property(suite "${arg_TARGET}" ALIASED_TARGET)
  if(NOT suite)
    set(suite "${arg_TARGET}")
  endif()
  get_target_property(suite_imported "${suite}" IMPORTED)

  if(NOT DEFINED arg_TEST_PREFIX)
    string(REGEX REPLACE "^.*::" "" arg_TEST_PREFIX "${arg_TARGET}")
    string(APPEND arg_TEST_PREFIX ".")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "$<TARGET_FILE_DIR:${suite}>")
  endif()
  if(NOT DEFINED arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  if(NOT DEFINED arg_LAUNCH_TIMEOUT)
    set(arg_LAUNCH_TIMEOUT 10)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  foreach(limit IN ITEMS TIMEOUT LAUNCH_TIMEOUT DISCOVERY_TIMEOUT)
    if(NOT arg_${limit} MATCHES "^[0-9]+(\\.[0-9]+)?$")
      message(FATAL_ERROR "${fn}: ${limit} must be a number of seconds, not \"${arg_${limit}}\"")
    endif()
  endforeach()
  if(NOT arg_TIMEOUT EQUAL 0 AND NOT arg_LAUNCH_TIMEOUT EQUAL 0 AND
     NOT arg_LAUNCH_TIMEOUT LESS arg_TIMEOUT)
    message(FATAL_ERROR "${fn}: LAUNCH_TIMEOUT ${arg_LAUNCH_TIMEOUT} must be well under TIMEOUT "
                        "${arg_TIMEOUT}, so that the suite ends a launch that hangs and says what "
                        "it printed before CTest ends the whole test")
  endif()
  if(arg_NO_TRANSCRIPTS AND DEFINED arg_TRANSCRIPTS_DIR)
    message(FATAL_ERROR "${fn}: NO_TRANSCRIPTS and TRANSCRIPTS_DIR exclude each other")
  endif()
  if(NOT arg_NO_TRANSCRIPTS)
    if(NOT DEFINED arg_TRANSCRIPTS_DIR)
      set(arg_TRANSCRIPTS_DIR "${arg_TEST_PREFIX}transcripts")
    elseif(arg_TRANSCRIPTS_DIR STREQUAL "")
      message(FATAL_ERROR "${fn}: TRANSCRIPTS_DIR is empty; NO_TRANSCRIPTS keeps none")
    endif()
    cmake_path(ABSOLUTE_PATH arg_TRANSCRIPTS_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
               NORMALIZE OUTPUT_VARIABLE transcripts_dir)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(CMAKE_CROSSCOMPILING)
      set(arg_DISCOVERY_MODE PRE_TEST)
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "${fn}: DISCOVERY_MODE is POST_BUILD or PRE_TEST, not ${arg_DISCOVERY_MODE}")
  endif()

  # The tool: a target's file, or a path. A bare name that is neither a target nor a file here is
  # most likely a target defined further down, which would otherwise end up as a missing file.
  # Only the suite's own project may leave it out: anywhere else the tests would judge whatever
  # `vorn` stands beside the suite (the stand-in of an archive) and pass without a word.
  set(tool_file "")
  set(tool_target "")
  if(NOT DEFINED arg_TOOL)
    cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH own_source_dir)
    file(REAL_PATH "${own_source_dir}" own_source_dir)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" project_dir)
    if(NOT PROJECT_NAME STREQUAL "primer_first_run" OR NOT project_dir STREQUAL own_source_dir)
      message(FATAL_ERROR "${fn}: TOOL is required: the vorn these tests judge, an executable "
                          "target of this project or a path, for example\n"
                          "  primer_first_run_add_tests(TARGET ${arg_TARGET} TOOL vorn)")
    endif()
  elseif(TARGET "${arg_TOOL}")
    get_target_property(tool_type "${arg_TOOL}" TYPE)
    if(NOT tool_type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "${fn}: TOOL ${arg_TOOL} is not an executable")
    endif()
    set(tool_file "$<TARGET_FILE:${arg_TOOL}>")
    get_target_property(tool_target "${arg_TOOL}" ALIASED_TARGET)
    if(NOT tool_target)
      set(tool_target "${arg_TOOL}")
    endif()
    get_target_property(tool_imported "${tool_target}" IMPORTED)
    if(tool_imported)
      set(tool_target "")
    endif()
  elseif(arg_TOOL STREQUAL "")
    message(FATAL_ERROR "${fn}: TOOL is empty")
  else()
    cmake_path(ABSOLUTE_PATH arg_TOOL BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE tool_file)
    if(NOT arg_TOOL MATCHES "[/\\\\]" AND NOT EXISTS "${tool_file}")
      message(FATAL_ERROR "${fn}: TOOL ${arg_TOOL} is neither a target nor a file in "
                          "${CMAKE_CURRENT_SOURCE_DIR}; define the tool's target before this call")
    endif()
  endif()

  # Tests registered where testing is off would never run, and a ctest that finds none passes.
  # A project that turned its tests off through include(CTest) gets none.
  if(NOT CMAKE_TESTING_ENABLED AND DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
    return()
  endif()
  _pfr_require_testing_at_end("${CMAKE_CURRENT_SOURCE_DIR}")
  _pfr_require_testing_at_end("${PROJECT_SOURCE_DIR}")

  get_property(emulator TARGET "${suite}" PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()

  # The files of this registration, named after its prefix, which no other one here may share.
  string(MAKE_C_IDENTIFIER "${arg_TEST_PREFIX}" id)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/pfr_tests_${id}")
  get_property(bases GLOBAL PROPERTY _PFR_ADD_TESTS_BASES)
  if(base IN_LIST bases)
    message(FATAL_ERROR "${fn}: tests with the prefix \"${arg_TEST_PREFIX}\" are already "
                        "registered in this folder; give each call its own TEST_PREFIX")
  endif()
  set_property(GLOBAL APPEND PROPERTY _PFR_ADD_TESTS_BASES "${base}")

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(list_file "${base}_list-$<CONFIG>.cmake")
    set(include_file "${base}_include-$<CONFIG>.cmake")
    set(not_built_file "${base}_not_built-$<CONFIG>.cmake")
  else()
    set(list_file "${base}_list.cmake")
    set(include_file "${base}_include.cmake")
    set(not_built_file "${base}_not_built.cmake")
  endif()
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PrimerFirstRunAddTests.cmake")

  # The properties of every test: the working folder and the limits first, the caller's next, and
  # the environment last: the helper's settings, then the caller's own ENVIRONMENT_MODIFICATION,
  # then the tool.
  set(q_properties "")
  _pfr_append_pair(q_properties WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  if(NOT arg_TIMEOUT EQUAL 0)
    _pfr_append_pair(q_properties TIMEOUT "${arg_TIMEOUT}")
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.27 AND NOT CMAKE_HOST_WIN32)
      _pfr_append_pair(q_properties TIMEOUT_SIGNAL_NAME SIGTERM)
      _pfr_append_pair(q_properties TIMEOUT_SIGNAL_GRACE_PERIOD 5)
    endif()
  endif()
  set(modification "TESTRUN_THREADS=set:1")
  if(NOT arg_LAUNCH_TIMEOUT EQUAL 0)
    string(APPEND modification ";PFR_LAUNCH_TIMEOUT=set:${arg_LAUNCH_TIMEOUT}")
  endif()
  if(NOT arg_NO_TRANSCRIPTS)
    string(APPEND modification ";TEST_UNDECLARED_OUTPUTS_DIR=set:${transcripts_dir}")
  endif()
  list(LENGTH arg_PROPERTIES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "${fn}: PROPERTIES takes pairs of a name and a value")
  endif()
  set(index 0)
  while(index LESS count)
    math(EXPR value_index "${index} + 1")
    list(GET arg_PROPERTIES ${index} name)
    list(GET arg_PROPERTIES ${value_index} value)
    if(name STREQUAL "ENVIRONMENT_MODIFICATION")
      string(APPEND modification ";${value}")
    else()
      _pfr_append_pair(q_properties "${name}" "${value}")
    endif()
    math(EXPR index "${index} + 2")
  endwhile()
  if(NOT tool_file STREQUAL "")
    string(APPEND modification ";TEST_BIN_EXE_vorn=set:${tool_file}")
  endif()
  _pfr_append_pair(q_properties ENVIRONMENT_MODIFICATION "${modification}")

  # What the one test that stands for the others says before the suite is built.
  if(suite_imported)
    set(not_built "$<TARGET_FILE:${suite}>, the suite that ${arg_TARGET} names, does not exist")
  else()
    set(not_built "$<TARGET_FILE:${suite}> is not built yet, so its tests are not known: build "
                  "it (cmake --build ${CMAKE_BINARY_DIR}, or only --target ${suite}) and run "
                  "ctest again")
  endif()
  string(JOIN "" not_built ${not_built})
  string(REPLACE "]==]" "] ==]" not_built "${not_built}")
  file(GENERATE OUTPUT "${not_built_file}" CONTENT "message(FATAL_ERROR [==[${not_built}]==])\n")

  _pfr_bracket(q_prefix "${arg_TEST_PREFIX}")
  _pfr_bracket(q_executable "$<TARGET_FILE:${suite}>")
  _pfr_bracket(q_list "${list_file}")
  _pfr_bracket(q_error "${base}_listing_failed.cmake")
  _pfr_bracket(q_cmake "${CMAKE_COMMAND}")
  _pfr_bracket(q_not_built "${not_built_file}")
  _pfr_bracket(q_script "${script}")
  _pfr_bracket(q_directory "${arg_WORKING_DIRECTORY}")
  _pfr_bracket(q_emulator "${emulator}")
  _pfr_bracket_list(q_executor ${emulator})
  _pfr_bracket_list(q_extra ${arg_EXTRA_ARGS})

  # Whatever the mode, ctest lists a suite newer than its listing (built alone, or listed by an
  # older version of this file) before it reads the tests.
  string(CONCAT content
       "# The tests of ${arg_TARGET}, written by primer_first_run_add_tests.\n"
       "if(EXISTS ${q_executable} AND (${q_executable} IS_NEWER_THAN ${q_list} OR\n"
       "   \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN ${q_list}))\n"
       "  set(PFR_EXECUTABLE ${q_executable})\n"
       "  set(PFR_EXECUTOR ${q_emulator})\n"
       "  set(PFR_WORKING_DIRECTORY ${q_directory})\n"
       "  set(PFR_DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})\n"
       "  set(PFR_LIST_FILE ${q_list})\n"
       "  set(PFR_ERROR_FILE ${q_error})\n"
       "  include(${q_script})\n"
       "endif()\n"
       "set(pfr_names \"\")\n"
       "if(EXISTS ${q_list})\n"
       "  include(${q_list})\n"
       "endif()\n"
       "set(pfr_prefix ${q_prefix})\n"
       "if(EXISTS ${q_error})\n"
       "  add_test(\"\${pfr_prefix}LISTING_FAILED\" ${q_cmake} -P ${q_error})\n"
       "elseif(pfr_names STREQUAL \"\")\n"
       "  add_test(\"\${pfr_prefix}NOT_BUILT\" ${q_cmake} -P ${q_not_built})\n"
       "endif()\n"
       "foreach(pfr_name IN LISTS pfr_names)\n"
       "  add_test(\"\${pfr_prefix}\${pfr_name}\"${q_executor} ${q_executable} --exact \"\${pfr_name}\""
       "${q_extra})\n"
       "  set_tests_properties(\"\${pfr_prefix}\${pfr_name}\" PROPERTIES${q_properties})\n"
       "endforeach()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")

  if(multi_config)
    set(ctest_include "${base}_include.cmake")
    # CTest picks the listing of the configuration it tests (-C); without one there is nothing to
    # run, and one failing test says so.
    _pfr_bracket(q_base "${base}")
    string(JOIN ", " configurations ${CMAKE_CONFIGURATION_TYPES})
    file(WRITE "${base}_no_configuration.cmake"
         "message(FATAL_ERROR [==[ctest was given no configuration to test: run it with -C and "
         "one of ${configurations}]==])\n")
    file(WRITE "${ctest_include}"
         "set(pfr_base ${q_base})\n"
         "if(CTEST_CONFIGURATION_TYPE)\n"
         "  include(\"\${pfr_base}_include-\${CTEST_CONFIGURATION_TYPE}.cmake\" OPTIONAL)\n"
         "else()\n"
         "  set(pfr_prefix ${q_prefix})\n"
         "  add_test(\"\${pfr_prefix}NO_CONFIGURATION\" ${q_cmake}\n"
         "           -P \"\${pfr_base}_no_configuration.cmake\")\n"
         "endif()\n")
  else()
    set(ctest_include "${include_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_include}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # A target of this folder lists the suite once it is built and builds the tool too, so that
    # building the project leaves every test ready to run.
    set(list_target "pfr_list_${id}")
    while(TARGET "${list_target}")
      string(APPEND list_target "_")
    endwhile()
    set(depends "$<TARGET_FILE:${suite}>" "${script}")
    if(NOT suite_imported)
      list(APPEND depends "${suite}")
    endif()
    add_custom_command(
      OUTPUT "${list_file}"
      COMMAND "${CMAKE_COMMAND}"
              -D "PFR_EXECUTABLE=$<TARGET_FILE:${suite}>"
              -D "PFR_EXECUTOR=${emulator}"
              -D "PFR_WORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
              -D "PFR_DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
              -D "PFR_LIST_FILE=${list_file}"
              -P "${script}"
      DEPENDS ${depends}
      COMMENT "Listing the tests of ${arg_TARGET}"
      VERBATIM)
    add_custom_target("${list_target}" ALL DEPENDS "${list_file}")
  endif()
  if(tool_target)
    if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
      add_dependencies("${list_target}" "${tool_target}")
    else()
      set(tool_build_target "pfr_tool_${id}")
      while(TARGET "${tool_build_target}")
        string(APPEND tool_build_target "_")
      endwhile()
      add_custom_target("${tool_build_target}" ALL)
      add_dependencies("${tool_build_target}" "${tool_target}")
    endif()
  endif()
endfunction()
