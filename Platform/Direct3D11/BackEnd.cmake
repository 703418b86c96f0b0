# The Direct3D 11 back end, built only for Windows, over the Windows headers
# and import libraries of the cross compiler.
# The effect runtime in Effects11 reflects shaders with the effect compiler's DXBC reader.
if(NOT TARGET vanto_dxbc_reader)
  set(dxbcReader ${PROJECT_SOURCE_DIR}/tools/EffectCompiler/Dxbc)
  add_library(vanto_dxbc_reader STATIC ${dxbcReader}/DxbcReflection.cpp ${dxbcReader}/DxbcResourceDefinitions.cpp
              ${dxbcReader}/DxbcSignature.cpp ${dxbcReader}/DxbcContainer.cpp ${dxbcReader}/DxbcChecksum.cpp)
  target_include_directories(vanto_dxbc_reader PUBLIC ${PROJECT_SOURCE_DIR})
  vanto_unity(vanto_dxbc_reader)
endif()
# Input layouts are made against a vertex shader that the effect compiler's
# DXBC writer writes at run time.
target_sources(vanto_dxbc_reader PRIVATE ${PROJECT_SOURCE_DIR}/tools/EffectCompiler/Dxbc/DxbcProgram.cpp
               ${PROJECT_SOURCE_DIR}/tools/EffectCompiler/Dxbc/DxbcShader.cpp)
# Image files are decoded and encoded through the Windows Imaging Component
# layer that the Direct3D 12 back end shares; DirectXTex/ is our stand-in for
# that kit over it.
include(${PROJECT_SOURCE_DIR}/Platform/Wic/Wic.cmake)
vanto_objects(vanto_dx11 DIRS Platform/Direct3D11 Platform/Direct3D11/Effects11 Platform/Direct3D11/DirectXTex
              LIBS vanto_crossplatform vanto_dxbc_reader vanto_wic d3d11 dxguid)
target_compile_definitions(vanto_dx11 PUBLIC VANTO_WITH_D3D11=1)
list(APPEND VANTO_BACK_ENDS vanto_dx11)
