# Fails unless the editor library exports exactly its C interface.
cmake_minimum_required(VERSION 3.25)
set(expected OpenUI CloseUI HideUI UpdateUI SetView StaticGetFloat StaticSetFloat StaticSetMatrix StaticGetString
    StaticSetString StaticSetUIString StaticGetSequence StaticSetSequence PushStyleSheetPath EnableUILogging
    SetCelvaneUILogCallback SetOnPropertiesChangedCallback SetOnTimeChangedCallback SetGetColourTableCallback
    SetHighDPIAware SetDeferredRenderCallback GetVantoVersion)
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ExactExports.cmake)
check_exact_exports("${symbols}" "^[0-9a-fA-F]+ [A-Za-z] (.+)$" "${expected}" "exactly the editor's C interface")
