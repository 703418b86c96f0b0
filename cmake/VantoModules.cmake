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

# vanto_objects(target DIRS dir... [ONLY regex] [EXCLUDE regex] LIBS lib...):
# ONLY keeps and EXCLUDE drops the sources whose path matches.
function(vanto_objects target)
  cmake_parse_arguments(A "" "ONLY;EXCLUDE" "DIRS;LIBS" ${ARGN})
  vanto_glob_sources(srcs ${A_DIRS})
  if(A_ONLY)
    list(FILTER srcs INCLUDE REGEX "${A_ONLY}")
  endif()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(${target} OBJECT ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${target} PUBLIC VANTO_DATA_DIR="${VANTO_DATA_DIR}")
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vanto_shared(name OBJECTS objlib LINK lib...): the object library's code plus
# its usage requirements; the layers below come in as shared libraries. Every
# symbol is bound at load (-z now), so no frame pays for a first call's lookup.
function(vanto_shared name)
  cmake_parse_arguments(A "" "" "OBJECTS;LINK" ${ARGN})
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${A_OBJECTS} ${A_LINK})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-z,now)
endfunction()

# vanto_test(name DIRS dir... LIBS lib... [FILTER pattern]): one test
# executable per subsystem; FILTER runs only the matching tests.
function(vanto_test name)
  cmake_parse_arguments(A "" "FILTER" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(dir ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} vanto_test_support GTest::gmock_main GTest::gmock GTest::gtest)
  set(filter)
  if(A_FILTER)
    set(filter --gtest_filter=${A_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "VANTO_TEST_DATA=${VANTO_DATA_DIR}")
endfunction()
