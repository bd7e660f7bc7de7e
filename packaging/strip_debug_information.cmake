# Run by CPack before it makes the archive: removes the debug information from every program
# staged for it (CPACK_TEMPORARY_INSTALL_DIRECTORY), keeping the symbol table, from which a
# backtrace names its frames. The programs of the build folder keep their debug information.
if(NOT CPACK_PFR_STRIP)
  message(FATAL_ERROR "no strip program was found when the project was configured")
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(programs STREQUAL "")
  message(FATAL_ERROR "no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_PFR_STRIP}" --strip-debug "${program}" RESULT_VARIABLE result
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CPACK_PFR_STRIP} --strip-debug ${program} failed (${result}): ${errors}")
  endif()
endforeach()
