# Lists the tests of a primer_first_run suite for primer_first_run_add_tests: runs
# `PFR_EXECUTABLE --list` (through PFR_EXECUTOR when that is set, in PFR_WORKING_DIRECTORY) and
# writes PFR_LIST_FILE, which sets `pfr_names` to the names it lists. Run with -P after a build, a
# failure fails the build; included by CTest before the tests run (PFR_ERROR_FILE set), a failure
# writes PFR_ERROR_FILE, a script that fails with the reason, for the one test that says so.

function(pfr_listing_failed message)
  file(REMOVE "${PFR_LIST_FILE}")
  if(DEFINED PFR_ERROR_FILE)
    string(REPLACE "]==]" "] ==]" message "${message}")
    file(WRITE "${PFR_ERROR_FILE}" "message(FATAL_ERROR [==[${message}]==])\n")
  else()
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

function(pfr_list_tests)
  if(DEFINED PFR_ERROR_FILE)
    file(REMOVE "${PFR_ERROR_FILE}")
  endif()
  execute_process(
    COMMAND ${PFR_EXECUTOR} "${PFR_EXECUTABLE}" --list
    WORKING_DIRECTORY "${PFR_WORKING_DIRECTORY}"
    TIMEOUT ${PFR_DISCOVERY_TIMEOUT}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    pfr_listing_failed("Listing the tests of ${PFR_EXECUTABLE} failed (${result}):\n${output}${errors}")
    return()
  endif()

  # The listing is one "NAME: KIND" line per entry, then (pretty form) an empty line and the counts.
  string(REPLACE "\r" "" output "${output}")
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(names "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      break()
    endif()
    if(NOT line MATCHES "^(.+): (test|benchmark)$")
      continue()
    endif()
    string(REPLACE "]==]" "] ==]" name "${CMAKE_MATCH_1}")
    string(APPEND names " [==[${name}]==]")
    math(EXPR count "${count} + 1")
  endforeach()
  # A suite that names no test would leave CTest nothing to run, and a run of nothing passes.
  if(count EQUAL 0)
    pfr_listing_failed("${PFR_EXECUTABLE} --list named no tests:\n${output}${errors}")
    return()
  endif()
  file(WRITE "${PFR_LIST_FILE}" "set(pfr_names${names})\n")
endfunction()

pfr_list_tests()
