# orv_library(<name> [DEPS <targets>...])
# One static library from every .cpp below the calling folder; an interface
# target while the folder has no sources yet, so dependents link either way.
function(orv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS" ${ARGN})
  if(ARG_DIRS)
    set(globs)
    foreach(d ${ARG_DIRS})
      list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    endforeach()
  else()
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orv_test(<name> <folder under tests/> [DEPS <targets>...] [EXCLUDE <subfolders>...])
# One GoogleTest program per subsystem, registered as ORV_TEST_SHARDS CTest
# tests that each run one shard of its cases: CTest runs the shards in
# parallel, and each process pays the database engine's start-up once for
# many cases instead of once per case.
cmake_host_system_information(RESULT ORV_CORES QUERY NUMBER_OF_LOGICAL_CORES)
if(ORV_CORES LESS 2)
  set(ORV_CORES 2)
endif()
set(ORV_TEST_SHARDS ${ORV_CORES} CACHE STRING "Shards each test program is split into")

function(orv_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})  # subfolders with a test program of their own
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  math(EXPR last "${ORV_TEST_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.shard${i} COMMAND ${name})
    set_tests_properties(${name}.shard${i} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${ORV_TEST_SHARDS};GTEST_SHARD_INDEX=${i};ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()
