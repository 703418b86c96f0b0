# Helpers that keep the per-subsystem build lists out of the way: sources are
# the .cpp files directly in each listed folder.

function(vanto_glob_sources out)
  set(srcs)
  foreach(dir ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The standard headers most sources include, precompiled; the tests add
# GoogleTest's. Only system headers go here: they hold none of the project's
# macros, so one precompiled header serves every target compiled with the same
# flags.
set(VANTO_PCH_HEADERS <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <set> <string> <unordered_map> <utility> <vector>)
set(VANTO_PCH_TEST_HEADERS ${VANTO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# vanto_precompile(target kind headers...): with VANTO_PRECOMPILE, the first
# target of a kind (libraries, tests) precompiles the headers, the others of
# that kind reuse it; kind "own" precompiles them for the target alone.
function(vanto_precompile target kind)
  if(NOT VANTO_PRECOMPILE)
    return()
  endif()
  if(kind STREQUAL "own")
    target_precompile_headers(${target} PRIVATE ${ARGN})
    return()
  endif()
  get_property(owner GLOBAL PROPERTY VANTO_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY VANTO_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# The system layer under Base: the POSIX calls or their Win32 counterparts
# (Base/Posix or Base/Win32), chosen by the build behind the same headers.
# Windows DLLs export what they define (the engine layers mark nothing), and
# ELF libraries bind every symbol at load (-z now), so no frame pays for a
# first call's lookup.
if(WIN32)
  set(VANTO_SYSTEM_LAYER Win32)
  set(VANTO_SHARED_LINK_OPTIONS -Wl,--export-all-symbols)
else()
  set(VANTO_SYSTEM_LAYER Posix)
  set(VANTO_SHARED_LINK_OPTIONS -Wl,-z,now)
endif()

# vanto_unity(target [STANDALONE regex]): with VANTO_UNITY_ENGINE, the
# engine library compiles in batches of that many sources, each batch parsing
# the headers its sources share once. Sources whose path matches STANDALONE
# compile alone: they define macros that change how a header expands
# (a single-header library's implementation, GUID definitions), which must
# not reach, or be missed by, the sources batched with them.
function(vanto_unity target)
  cmake_parse_arguments(A "" "STANDALONE" "" ${ARGN})
  if(VANTO_UNITY_ENGINE STREQUAL "")
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VANTO_UNITY_ENGINE})
  if(A_STANDALONE)
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "${A_STANDALONE}")
    set_source_files_properties(${srcs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# vanto_objects(target DIRS dir... [ONLY regex] [EXCLUDE regex] [STANDALONE regex] LIBS lib...):
# ONLY keeps and EXCLUDE drops the sources whose path matches; STANDALONE
# as vanto_unity's.
function(vanto_objects target)
  cmake_parse_arguments(A "" "ONLY;EXCLUDE;STANDALONE" "DIRS;LIBS" ${ARGN})
  vanto_glob_sources(srcs ${A_DIRS})
  if(A_ONLY)
    list(FILTER srcs INCLUDE REGEX "${A_ONLY}")
  endif()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(${target} OBJECT ${srcs})
  set(standalone)
  if(A_STANDALONE)
    set(standalone STANDALONE "${A_STANDALONE}")
  endif()
  vanto_unity(${target} ${standalone})
  vanto_precompile(${target} objects ${VANTO_PCH_HEADERS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${target} PUBLIC VANTO_DATA_DIR="${VANTO_DATA_DIR}")
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vanto_shared(name OBJECTS objlib LINK lib...): the object library's code plus
# its usage requirements; the layers below come in as shared libraries.
function(vanto_shared name)
  cmake_parse_arguments(A "" "" "OBJECTS;LINK" ${ARGN})
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${A_OBJECTS} ${A_LINK})
  target_link_options(${name} PRIVATE -Wl,--no-undefined ${VANTO_SHARED_LINK_OPTIONS})
endfunction()

# vanto_test_compile(name): how CI compiles a test program. A unity batch
# compiles the inline code its sources share once, not once a source; every
# test file keeps its helpers under names of its own so that any batch
# compiles. Sources included into a batch are not main files, so GCC's
# warning about anonymous-namespace bases "in a header" does not apply.
function(vanto_test_compile name)
  if(NOT VANTO_UNITY_TESTS STREQUAL "")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VANTO_UNITY_TESTS})
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(VANTO_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${VANTO_TEST_OPTIMIZE})
  endif()
endfunction()

# vanto_test(name DIRS dir... LIBS lib... [FILTER pattern] [EXCLUDE regex] [SHARDS n] [OWN_PCH]):
# one test executable per subsystem; FILTER runs only the matching tests,
# EXCLUDE drops the sources whose path matches.
# OWN_PCH precompiles the headers for this program alone (unless it is one
# unity batch), for one whose
# libraries bring flags of their own (Qt's -fPIC) or lack the engine's
# definitions (VANTO_DATA_DIR), which a shared header must match. SHARDS
# registers the program n times, each running its share of the tests
# (GoogleTest's sharding), so that ctest runs a long program's shares side by
# side; every test still runs once.
function(vanto_test name)
  cmake_parse_arguments(A "OWN_PCH" "FILTER;EXCLUDE;SHARDS" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(dir ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  vanto_test_compile(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} vanto_test_support GTest::gmock_main GTest::gmock GTest::gtest)
  if(A_OWN_PCH)
    # Compiled as one unity batch, the program parses its headers once
    # anyway: a header of its own would add a compile twice that size.
    list(LENGTH srcs count)
    if(VANTO_UNITY_TESTS STREQUAL "" OR (VANTO_UNITY_TESTS GREATER 0 AND count GREATER VANTO_UNITY_TESTS))
      vanto_precompile(${name} own ${VANTO_PCH_TEST_HEADERS})
    endif()
  else()
    vanto_precompile(${name} tests ${VANTO_PCH_TEST_HEADERS})
  endif()
  set(filter)
  if(A_FILTER)
    set(filter --gtest_filter=${A_FILTER})
  endif()
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "VANTO_TEST_DATA=${VANTO_DATA_DIR}")
    set(tests ${name})
  else()
    set(tests)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test ${name}_${shard})
      add_test(NAME ${test} COMMAND ${name} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${test} PROPERTIES ENVIRONMENT
        "VANTO_TEST_DATA=${VANTO_DATA_DIR};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}")
      list(APPEND tests ${test})
    endforeach()
  endif()
  set_property(TARGET ${name} PROPERTY VANTO_TESTS ${tests})
endfunction()

# vanto_test_environment(name VAR=value...): adds to the environment of every
# test that vanto_test registered for the program.
function(vanto_test_environment name)
  get_property(tests TARGET ${name} PROPERTY VANTO_TESTS)
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${ARGN})
endfunction()
