# Dependencies of the Windows cross build. The host's CMake packages describe host libraries and
# would put the host's /usr/include on the target's include path, so they are not used here.

# nlohmann/json is header-only: a copy of its own header directory is the only include path the
# cross build gets from it, unless a parent project already gives the target.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(PFR_NLOHMANN_JSON_HEADERS /usr/include/nlohmann
      CACHE PATH "Directory holding nlohmann/json's headers (json.hpp)")
  if(NOT EXISTS ${PFR_NLOHMANN_JSON_HEADERS}/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers not found in ${PFR_NLOHMANN_JSON_HEADERS}")
  endif()
  set(pfr_json_include ${PROJECT_BINARY_DIR}/third_party/json/include)
  file(COPY ${PFR_NLOHMANN_JSON_HEADERS} DESTINATION ${pfr_json_include})
  add_library(pfr_nlohmann_json INTERFACE)
  target_include_directories(pfr_nlohmann_json SYSTEM INTERFACE ${pfr_json_include})
  add_library(nlohmann_json::nlohmann_json ALIAS pfr_nlohmann_json)
endif()

# GoogleTest is built for the target from its sources, without gmock and with its own flags only.
if(PFR_BUILD_SELFTEST)
  set(PFR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PFR_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/third_party/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
endif()
