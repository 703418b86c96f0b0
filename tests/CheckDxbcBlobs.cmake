# Translates every SPIR-V shader of the build to DXBC (EktDxbc) and has
# Debian's vkd3d-compiler turn each blob back into SPIR-V that spirv-val
# accepts. Shaders the translator does not cover yet are refused by name and
# left out; fewer than MIN blobs means coverage went back.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB shaders ${SHADERS}/*.spv)
execute_process(COMMAND ${EKTDXBC} -O${SCRATCH} --root-signature ${SCRATCH}/GFX.cso ${shaders}
                OUTPUT_VARIABLE out ERROR_VARIABLE refused)
message(STATUS "${out}")
file(GLOB blobs ${SCRATCH}/*.dxbc)
list(LENGTH blobs count)
if(count LESS MIN)
  message(FATAL_ERROR "only ${count} shaders translated, fewer than the ${MIN} expected:\n${refused}")
endif()
if(NOT EXISTS ${SCRATCH}/GFX.cso)
  message(FATAL_ERROR "no root signature was written")
endif()
foreach(blob ${blobs})
  execute_process(COMMAND vkd3d-compiler -x dxbc-tpf -b spirv-binary -o ${blob}.spv ${blob}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vkd3d-compiler refused ${blob}: ${o}${e}")
  endif()
  execute_process(COMMAND spirv-val --target-env vulkan1.0 ${blob}.spv RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the SPIR-V vkd3d-compiler made of ${blob} is not valid: ${o}${e}")
  endif()
endforeach()
message(STATUS "${count} DXBC blobs pass vkd3d-compiler and spirv-val")
