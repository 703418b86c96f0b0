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

# expect_refusals(CASES case... COMMAND command... [UNLESS pattern why]):
# each case is the arguments (separated by '!') and the report expected,
# joined by '|'; runs the command with each case's arguments after its own
# and expects the refusal, and fails the test, saying why, when what it
# printed matches the UNLESS pattern.
function(expect_refusals)
  cmake_parse_arguments(PARSE_ARGV 0 given "" "" "CASES;COMMAND;UNLESS")
  if(given_UNLESS)
    list(GET given_UNLESS 0 pattern)
    list(GET given_UNLESS 1 why)
  endif()
  foreach(case ${given_CASES})
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 arguments)
    list(GET case 1 report)
    string(REPLACE "!" ";" arguments "${arguments}")
    expect_refusal("${report}" ${given_COMMAND} ${arguments})
    if(given_UNLESS AND refusal_output MATCHES "${pattern}")
      message(FATAL_ERROR "${arguments}: ${why}")
    endif()
  endforeach()
endfunction()
