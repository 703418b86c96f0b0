# celvane-demo refuses what it cannot read, and fails when its output cannot
# be written, each with one clear line and a failed exit.
#   cmake -DDEMO=<celvane-demo> -DSCRATCH=<folder> -P CheckDemoInputs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRefusal.cmake)
file(MAKE_DIRECTORY ${SCRATCH})
expect_refusals(COMMAND ${DEMO} CASES "${SCRATCH}|cannot read ${SCRATCH}: is a folder" "/dev/zero|cannot read /dev/zero: is larger than"
                "/proc/self/mem|cannot read /proc/self/mem: Input/output error"
                "${SCRATCH}/missing.seq|cannot read ${SCRATCH}/missing.seq: No such file")

# Options it does not take, more than one sequence file, and a screenshot
# folder that cannot be made (a file stands in the way), refused before any
# device is made.
file(WRITE ${SCRATCH}/blocker "")
expect_refusals(COMMAND ${DEMO} CASES "--size|--size needs a value" "--size!0x64|--size wants WxH" "--times!noon,teatime|'teatime' is not noon"
                "--times!noon|--times goes with --screenshots" "--colour|unknown option '--colour'" "-v|unknown option '-v'"
                "${SCRATCH}/a.seq!${SCRATCH}/b.seq|more than one sequence file: '${SCRATCH}/b.seq'"
                "--screenshots!${SCRATCH}/blocker/shots|cannot make the folder ${SCRATCH}/blocker/shots")
# An empty argument names no sequence file (it would have left the built-in one).
execute_process(COMMAND ${DEMO} "" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "SEQUENCE names no file")
  message(FATAL_ERROR "an empty sequence file name: expected status 2 and a refusal, got '${rc}': ${err}")
endif()

# A run, and the usage, whose output goes nowhere.
foreach(arguments "" --help)
  execute_process(COMMAND ${DEMO} ${arguments} OUTPUT_FILE /dev/full RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "cannot write the output")
    message(FATAL_ERROR "'${arguments}' writing to /dev/full: expected a failed exit and a report, got '${rc}': ${err}")
  endif()
endforeach()
