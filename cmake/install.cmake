# What `cmake --install` puts where (GNUInstallDirs), and the archives CPack makes of it.
#
#   bin/primer_first_run                      the suite (component "suite")
#   bin/vorn                                  the stand-in (component "standin", archives only)
#   lib/cmake/primer_first_run/               the package configuration, its version file, the
#                                             imported target and primer_first_run_add_tests
#   share/doc/primer_first_run/               README.md, LICENSE, notices/ of what is linked in,
#                                             and docs/vorn-developers.md, where the README's link
#                                             to the guide leads
#
# The stand-in is left out of a plain `cmake --install`, so that a prefix such as /usr/local never
# gets a program called `vorn` that is not the real one; the archives hold it, so that a run of
# the unpacked suite passes at once (`cmake --install ... --component standin` adds it too). The
# programs of the Linux archive carry no debug information: their symbol tables, which name the
# frames of a backtrace, stay. The Windows archive keeps it, since the system's reader names the
# frames from it there.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(pfr_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/primer_first_run)

install(TARGETS primer_first_run EXPORT primer_first_run_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT suite)
install(EXPORT primer_first_run_targets NAMESPACE primer_first_run::
        FILE primer_first_runTargets.cmake DESTINATION ${pfr_config_dir} COMPONENT suite)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/primer_first_runConfig.cmake.in
  ${PROJECT_BINARY_DIR}/primer_first_runConfig.cmake INSTALL_DESTINATION ${pfr_config_dir})
# Nothing links against the suite, so a copy built for another architecture serves as well.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/primer_first_runConfigVersion.cmake COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/primer_first_runConfig.cmake
              ${PROJECT_BINARY_DIR}/primer_first_runConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/PrimerFirstRunTests.cmake
              ${PROJECT_SOURCE_DIR}/cmake/PrimerFirstRunAddTests.cmake
        DESTINATION ${pfr_config_dir} COMPONENT suite)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT suite)
install(FILES ${PROJECT_SOURCE_DIR}/docs/vorn-developers.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT suite)
set(pfr_notices ${PROJECT_SOURCE_DIR}/packaging/notices/nlohmann_json.txt)
if(WIN32)
  # The Windows programs link the threads library of the cross compiler's runtime in.
  list(APPEND pfr_notices ${PROJECT_SOURCE_DIR}/packaging/notices/winpthreads.txt)
endif()
install(FILES ${pfr_notices} DESTINATION ${CMAKE_INSTALL_DOCDIR}/notices COMPONENT suite)

set(pfr_components suite)
if(TARGET pfr_standin)
  install(TARGETS pfr_standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standin
          EXCLUDE_FROM_ALL)
  list(APPEND pfr_components standin)
endif()

# One archive of every component: a .tar.gz, or a .zip for Windows.
set(CPACK_PACKAGE_NAME primer_first_run)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${pfr_components})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
if(NOT WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip_debug_information.cmake)
  set(CPACK_PFR_STRIP "${CMAKE_STRIP}")
endif()
include(CPack)
