# celvane-editor refuses bad options and sequences with one clear line and a
# failed exit, before it opens a window.
#   cmake -DEDITOR=<celvane-editor> -DSCRATCH=<folder> -P CheckCelvaneEditorInputs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRefusal.cmake)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

expect_refusals(COMMAND ${EDITOR} CASES
  "--frobnicate|celvane-editor: unknown option '--frobnicate'"
  "--size!4x4|--size wants WxH with sides from 8 to 4096, not '4x4'"
  "--size|--size needs a value"
  "--quit-after!0|--quit-after wants whole seconds from 1 to 86400, not '0'"
  "--quit-after!3000000|--quit-after wants whole seconds from 1 to 86400, not '3000000'"
  "--quit-after!2s|--quit-after wants whole seconds from 1 to 86400, not '2s'"
  "--editor-library|--editor-library needs a value"
  "--sequence!${SCRATCH}/missing.txt|cannot load the sequence ${SCRATCH}/missing.txt: No such file")
