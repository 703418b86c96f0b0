# Writes the SPIR-V module IN again as OUT with every float comparison
# turned into its twin of the other kind, ordered into unordered and back
# (GLSL's operators make the ordered ones and unordered != only):
# cmake -DDIS=spirv-dis -DAS=spirv-as -DIN=in.spv -DOUT=out.spv -P SwapComparisonKinds.cmake
execute_process(COMMAND ${DIS} --raw-id ${IN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DIS} could not read ${IN}")
endif()
string(REPLACE "OpFOrd" "@ordered@" text "${text}")
string(REPLACE "OpFUnord" "OpFOrd" text "${text}")
string(REPLACE "@ordered@" "OpFUnord" text "${text}")
file(WRITE ${OUT}.spvasm "${text}")
execute_process(COMMAND ${AS} --target-env vulkan1.0 ${OUT}.spvasm -o ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${AS} could not assemble ${OUT}.spvasm")
endif()
