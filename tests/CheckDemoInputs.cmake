# celvane-demo refuses what it cannot read, and fails when its output cannot
# be written, each with one clear line and a failed exit.
#   cmake -DDEMO=<celvane-demo> -DSCRATCH=<folder> -P CheckDemoInputs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRefusal.cmake)
file(MAKE_DIRECTORY ${SCRATCH})
foreach(case "${SCRATCH}|cannot read ${SCRATCH}: is a folder" "/dev/zero|cannot read /dev/zero: is larger than"
             "/proc/self/mem|cannot read /proc/self/mem: Input/output error"
             "${SCRATCH}/missing.seq|cannot read ${SCRATCH}/missing.seq: No such file")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 input)
  list(GET case 1 report)
  expect_refusal("${report}" ${DEMO} ${input})
endforeach()

# A run whose output goes nowhere.
execute_process(COMMAND ${DEMO} OUTPUT_FILE /dev/full RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot write the output")
  message(FATAL_ERROR "writing to /dev/full: expected a failed exit and a report, got '${rc}': ${err}")
endif()
