# celvane-host refuses bad options, sequences, output folders and plug-ins
# with one clear line and a failed exit, before it makes a device.
#   cmake -DHOST=<celvane-host> -DSCRATCH=<folder> -DBINARY_SEQUENCE=<file.seq>
#         -DFOREIGN_LIBRARY=<a shared library without the C interface> -P CheckCelvaneHostInputs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRefusal.cmake)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/empty.txt "")
file(WRITE ${SCRATCH}/a-file "")
set(pictures --output ${SCRATCH}/pictures)

expect_refusals(COMMAND ${HOST} ${pictures} UNLESS "Device:" "a device was made for bad input" CASES
  "--frobnicate|unknown option '--frobnicate'"
  "--size!0x0|--size wants WxH"
  "--frames|--frames needs a value"
  "--frames-in-flight!4|--frames-in-flight wants a count from 1 to 3, not '4'"
  "--benchmark!--time-step!61|--time-step wants minutes from 0 to 60, not '61'"
  "--time-step!1|--time-step is for --benchmark"
  "--times!noon,teatime|'teatime' is not dawn, noon, dusk, night"
  "--sequence!${SCRATCH}/missing.txt|cannot load the sequence ${SCRATCH}/missing.txt: No such file"
  "--sequence!${SCRATCH}/empty.txt|cannot load the sequence ${SCRATCH}/empty.txt: is empty"
  "--sequence!${SCRATCH}|cannot load the sequence ${SCRATCH}: is a folder"
  "--sequence!/dev/zero|cannot load the sequence /dev/zero: is larger than"
  "--sequence!${BINARY_SEQUENCE}|is a binary sequence, and the C interface takes sequence text"
  "--output!${SCRATCH}/a-file/pictures|cannot write pictures to ${SCRATCH}/a-file/pictures: Not a directory"
  "--output!/proc/celvane-pictures|cannot write pictures to /proc/celvane-pictures"
  "--library!${SCRATCH}/missing.so|cannot use the render plug-in ${SCRATCH}/missing.so"
  "--library!${FOREIGN_LIBRARY}|it does not export StaticSetMemoryInterface")
