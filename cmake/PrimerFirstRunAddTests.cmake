# Script run after each build by primer_first_run_add_tests: lists the executable's tests and
# writes one add_test per test into CTEST_FILE.

function(bracket out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --list
  WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
endif()

# The listing is one "NAME: KIND" line per entry, then (pretty form) an empty line and the counts.
string(REPLACE "\r" "" output "${output}")
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(count 0)
bracket(executable "${TEST_EXECUTABLE}")
set(executor "")
foreach(part IN LISTS TEST_EXECUTOR)
  bracket(quoted "${part}")
  string(APPEND executor "${quoted} ")
endforeach()
set(extra "")
foreach(part IN LISTS TEST_EXTRA_ARGS)
  bracket(quoted "${part}")
  string(APPEND extra " ${quoted}")
endforeach()
set(properties "")
foreach(part IN LISTS TEST_PROPERTIES)
  bracket(quoted "${part}")
  string(APPEND properties " ${quoted}")
endforeach()
bracket(working_directory "${TEST_WORKING_DIRECTORY}")

foreach(line IN LISTS lines)
  if(line STREQUAL "")
    break()
  endif()
  if(NOT line MATCHES "^(.+): (test|benchmark)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  bracket(test_name "${TEST_PREFIX}${name}")
  bracket(filter "${name}")
  string(APPEND script
         "add_test(${test_name} ${executor}${executable} --exact ${filter}${extra})\n"
         "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
         "${properties})\n")
  math(EXPR count "${count} + 1")
endforeach()

if(count EQUAL 0)
  message(WARNING "${TEST_EXECUTABLE} --list named no tests")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
