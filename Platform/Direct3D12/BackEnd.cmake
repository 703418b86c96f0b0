# The Direct3D 12 back end. In the Windows build it is built over the cross
# compiler's Direct3D 12 and DXGI headers and import libraries, decodes
# non-DDS texture files through the Windows Imaging Component and reflects
# shaders with the effect compiler's DXBC reader alone; elsewhere natively over
# libvkd3d (Direct3D 12 on Vulkan), decoding images with its stand-in. Its
# headers are system headers: their warnings are not ours. The root signature
# "GFX.cso" is serialised at build time into the compiled-shader folder by
# RootSignatureWriter. Its effects are the shared effect sources with the same
# GLSL, written as DXBC by the effect compiler (HLSL/HLSL12.json names the
# format and the GLSL folder).
set(VANTO_D3D12_NO_VPTR_CHECK)
if(WIN32)
  set(dxbcReader ${PROJECT_SOURCE_DIR}/tools/EffectCompiler/Dxbc)
  add_library(vanto_dxbc_reader STATIC ${dxbcReader}/DxbcReflection.cpp ${dxbcReader}/DxbcResourceDefinitions.cpp
              ${dxbcReader}/DxbcSignature.cpp ${dxbcReader}/DxbcContainer.cpp ${dxbcReader}/DxbcChecksum.cpp)
  target_include_directories(vanto_dxbc_reader PUBLIC ${PROJECT_SOURCE_DIR})
  vanto_unity(vanto_dxbc_reader)
  # The root signature's serialiser serves only the build-time writer: the
  # plug-in imports nothing from d3d12.dll, so it still loads where there is
  # none (a Direct3D 11 host on an older Windows).
  include(${PROJECT_SOURCE_DIR}/Platform/Wic/Wic.cmake)
  vanto_objects(vanto_dx12 DIRS Platform/Direct3D12 EXCLUDE "/(ImageDecoderStb|RootSignature)\\.cpp$"
                STANDALONE "/Guids\\.cpp$" LIBS vanto_crossplatform vanto_dxbc_reader vanto_wic)
  target_compile_definitions(vanto_dx12 PUBLIC VANTO_WITH_D3D12=1)
  list(APPEND VANTO_BACK_ENDS vanto_dx12)
  return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VKD3D IMPORTED_TARGET libvkd3d)
  pkg_check_modules(VKD3D_UTILS IMPORTED_TARGET libvkd3d-utils)
endif()
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VKD3D_SHADER_FOR_D3D12 QUIET libvkd3d-shader)
endif()
if(NOT VKD3D_FOUND OR NOT VKD3D_UTILS_FOUND OR NOT VKD3D_SHADER_FOR_D3D12_FOUND)
  message(STATUS "libvkd3d (with vkd3d-shader) not found: the Direct3D 12 back end is not built")
  return()
endif()
vanto_objects(vanto_dx12 DIRS Platform/Direct3D12 EXCLUDE "/ImageDecoderWic\\.cpp$" STANDALONE "/Guids\\.cpp$"
              LIBS vanto_crossplatform PkgConfig::VKD3D PkgConfig::VKD3D_UTILS)
target_include_directories(vanto_dx12 SYSTEM PUBLIC ${VKD3D_INCLUDE_DIRS})
# Shaders are reflected with the effect compiler's DXBC reader (tools/).
target_link_libraries(vanto_dx12 PUBLIC vanto_dxbc)
target_compile_definitions(vanto_dx12 PUBLIC VANTO_WITH_D3D12=1)
# vkd3d's interfaces are C objects with vtables of their own, which the
# sanitizer's vptr check cannot read: code that calls them goes without it.
if(VANTO_SANITIZE OR VANTO_FUZZ)
  set(VANTO_D3D12_NO_VPTR_CHECK -fno-sanitize=vptr)
endif()
target_compile_options(vanto_dx12 PRIVATE ${VANTO_D3D12_NO_VPTR_CHECK})
list(APPEND VANTO_BACK_ENDS vanto_dx12)
# Where the Vulkan back end is built, its effect build has compiled the same
# GLSL already: the effect compiler translates that SPIR-V (the row's fifth
# field) instead of compiling every shader a second time.
set(spirvFrom)
if(VANTO_BACKEND_VULKAN)
  set(spirvFrom ${VANTO_SHADER_BINARY_DIR})
endif()
list(APPEND VANTO_EFFECT_BUILDS "${CMAKE_CURRENT_LIST_DIR}/HLSL|HLSL12.json|${CMAKE_BINARY_DIR}/Platform/Direct3D12/ekt_intermediate|${VANTO_DXBC_SHADER_DIR}|${spirvFrom}")

# With the effects of another build (VANTO_EFFECTS_BUILD_DIR), its root
# signature comes with them.
if(VANTO_EFFECTS_BUILD_DIR)
  add_custom_target(vanto_dx12_root_signature)
  add_dependencies(vanto_dx12_root_signature vanto_effects)
  return()
endif()
# The writer needs only the layout and libvkd3d's serialiser.
add_executable(RootSignatureWriter ${CMAKE_CURRENT_LIST_DIR}/tools/RootSignatureWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/RootSignature.cpp)
target_include_directories(RootSignatureWriter PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(RootSignatureWriter SYSTEM PRIVATE ${VKD3D_INCLUDE_DIRS})
target_link_libraries(RootSignatureWriter PRIVATE PkgConfig::VKD3D PkgConfig::VKD3D_UTILS)
target_compile_options(RootSignatureWriter PRIVATE ${VANTO_D3D12_NO_VPTR_CHECK})
set(VANTO_D3D12_ROOT_SIGNATURE ${VANTO_DXBC_SHADER_DIR}/GFX.cso)
add_custom_command(OUTPUT ${VANTO_D3D12_ROOT_SIGNATURE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTO_DXBC_SHADER_DIR}
  COMMAND RootSignatureWriter ${VANTO_D3D12_ROOT_SIGNATURE}
  DEPENDS RootSignatureWriter
  COMMENT "Serialising the Direct3D 12 root signature GFX.cso")
add_custom_target(vanto_dx12_root_signature ALL DEPENDS ${VANTO_D3D12_ROOT_SIGNATURE})
