# expect_refusal(report command...): runs the command and fails the test
# unless it exits with a failure status and its standard error holds the
# report; leaves what it printed in refusal_output.
function(expect_refusal report)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT rc MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${ARGN}: expected a failed exit, got '${rc}': ${out}${err}")
  endif()
  string(FIND "${err}" "${report}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ARGN}: expected '${report}', got '${err}'")
  endif()
  set(refusal_output "${out}${err}" PARENT_SCOPE)
endfunction()
