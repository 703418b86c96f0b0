# Runs the headless host and checks that it succeeds and writes a PNG that
# holds a picture, not a flat fill: a PNG signature, more bytes than a flat
# image compresses to, and many distinct colours as the host counts them;
# and that a frame it cannot write (to /dev/full), or one drawn with a
# truncated effect file, fails with a report.
#   cmake -DHOST=<vanto-headless-host> -DOUTPUT=<file.png> -DSHADERS=<shaderbin> -DSCRATCH=<folder>
#         -P CheckHeadlessFrame.cmake
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${HOST} ${OUTPUT} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the headless host failed (${result})")
endif()
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "the headless host wrote no ${OUTPUT}")
endif()
file(READ ${OUTPUT} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${OUTPUT} is not a PNG")
endif()
file(SIZE ${OUTPUT} size)
if(size LESS 4096)
  message(FATAL_ERROR "${OUTPUT} holds too little to be a picture (${size} bytes)")
endif()
string(REGEX MATCH "([0-9]+) distinct colours" counted "${out}")
if(NOT counted OR CMAKE_MATCH_1 LESS 100)
  message(FATAL_ERROR "the frame has too few colours: '${counted}'")
endif()

# A frame that cannot be written is a failure, reported as such.
execute_process(COMMAND ${HOST} /dev/full RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "cannot write /dev/full" OR out MATCHES "Wrote /dev/full")
  message(FATAL_ERROR "writing to /dev/full: expected a failed exit and a report, got '${result}': ${out}${err}")
endif()

# An effect file cut short names its pass but no shader: nothing could be
# drawn, so the host must fail rather than write an empty picture.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB effect_files ${SHADERS}/*)
file(COPY ${effect_files} DESTINATION ${SCRATCH})
file(READ ${SHADERS}/test_pattern.ekto pattern)
string(FIND "${pattern}" "vertex:" cut)
if(cut EQUAL -1)
  message(FATAL_ERROR "test_pattern.ekto names no vertex shader")
endif()
string(SUBSTRING "${pattern}" 0 ${cut} pattern)
file(WRITE ${SCRATCH}/test_pattern.ekto "${pattern}")
execute_process(COMMAND ${HOST} --shaders ${SCRATCH} ${SCRATCH}/truncated.png RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "the effects are missing" OR EXISTS ${SCRATCH}/truncated.png)
  message(FATAL_ERROR "a truncated test_pattern.ekto: expected a failed exit and a report, got '${result}': ${out}${err}")
endif()
