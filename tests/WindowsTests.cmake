# The Windows unit tests, run under Wine by CTest (the toolchain's emulator):
# the subsystems that need no device, with GoogleTest built from Debian's
# sources by the cross compiler.
# The tests use M_PI and its kin, which the Windows math header keeps behind this.
add_compile_definitions(_USE_MATH_DEFINES)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# (its CMake names the targets GTest::gtest, GTest::gmock and their mains).
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# A Wine test that hangs ends here rather than holding CI.
set(VANTO_WINE_TEST_TIMEOUT 300)

vanto_test(test_base DIRS Base LIBS VantoBase_MD)
vanto_test_child(test_base)
vanto_test(test_math DIRS Math LIBS VantoBase_MD)
# The pixel-format table is checked against Vulkan's formats on Linux.
vanto_test(test_crossplatform DIRS CrossPlatform LIBS VantoCrossPlatform_MD EXCLUDE "PixelFormatTest\\.cpp$")
vanto_test(test_sky DIRS Sky LIBS VantoSky_MD)
vanto_test(test_clouds DIRS Clouds LIBS VantoClouds_MD)
target_compile_definitions(test_clouds PRIVATE VANTO_CLOUDS_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Clouds/fixtures")
# The plug-in without a device: its tests that hand over a Vulkan or a
# Direct3D 12 device stay on Linux, and so do the Unity glue's, whose stand-in
# Direct3D 11 device this build's Direct3D 11 platform would take for a real one.
vanto_test(test_plugin DIRS Plugin LIBS vanto_plugin vanto_frame vanto_weather vanto_scene ${VANTO_BACK_ENDS} VantoClouds_MD
           EXCLUDE "(DeviceTest|HostEndToEndTest|HostSoakTest|HostCloudEdgesTest|BackEndTableTest|FrameExportsTest|PluginLifeCycleTest|Direct3D12LifeCycleTest|ProfileReportTest|UnityGlueTest)\\.cpp$")
add_dependencies(test_plugin CelvanePluginRender)
target_compile_definitions(test_plugin PRIVATE VANTO_CLOUDS_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Clouds/fixtures"
                           VANTO_PLUGIN_LIBRARY="$<TARGET_FILE:CelvanePluginRender>")

# The Direct3D 11 back end on Wine's Direct3D over Vulkan (lavapipe). Its
# shaders are our GLSL translated by the native EktDxbc, which a native
# build made: VANTO_NATIVE_TOOLS_DIR names its bin folder (without it the
# tests that draw with shaders are skipped).
# Wine 8's Direct3D on Vulkan aborts when a device that ran timestamp
# queries goes: the queries run on its OpenGL renderer (llvmpipe), which also
# runs every other test a second time.
vanto_test(test_dx11 DIRS Direct3D11 LIBS vanto_dx11 VantoCrossPlatform_MD FILTER -*Queries*)
vanto_test_environment(test_dx11 "WINE_D3D_CONFIG=renderer=vulkan" "LP_NUM_THREADS=2")
# Its image-file fixtures.
target_compile_definitions(test_dx11 PRIVATE VANTO_D3D11_TEST_SOURCES="${CMAKE_CURRENT_SOURCE_DIR}/Direct3D11")
add_test(NAME test_dx11_gl COMMAND test_dx11 --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(test_dx11_gl PROPERTIES ENVIRONMENT "WINE_D3D_CONFIG=renderer=gl;LP_NUM_THREADS=2")
set(VANTO_NATIVE_TOOLS_DIR "" CACHE PATH "bin folder of a native build, for its EktDxbc")
find_program(VANTO_GLSLANG glslangValidator)
if(VANTO_NATIVE_TOOLS_DIR AND EXISTS ${VANTO_NATIVE_TOOLS_DIR}/EktDxbc AND VANTO_GLSLANG)
  set(shaderDir ${CMAKE_CURRENT_BINARY_DIR}/dx11-shaders)
  set(blobs)
  # comparisons.comp includes the translator tests' fixture.
  set(comparisonFixture ${CMAKE_CURRENT_SOURCE_DIR}/Dxbc/fixtures/dxbc_comparisons.glsl)
  foreach(source fullscreen.vert gradient.frag marks.frag texels.comp comparisons.comp)
    string(REPLACE "." "_" name ${source})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/Direct3D11/shaders/${source})
    set(included)
    if(source STREQUAL comparisons.comp)
      set(included ${comparisonFixture})
    endif()
    add_custom_command(OUTPUT ${shaderDir}/${name}.dxbc
      COMMAND ${CMAKE_COMMAND} -E make_directory ${shaderDir}
      COMMAND ${VANTO_GLSLANG} --quiet -V --target-env vulkan1.0 -I${CMAKE_CURRENT_SOURCE_DIR}/Dxbc/fixtures
              -I${PROJECT_SOURCE_DIR}/Platform/Vulkan/GLSL ${src} -o ${shaderDir}/${name}.spv
      COMMAND ${VANTO_NATIVE_TOOLS_DIR}/EktDxbc -O${shaderDir} ${shaderDir}/${name}.spv
      DEPENDS ${src} ${included} ${VANTO_NATIVE_TOOLS_DIR}/EktDxbc
      COMMENT "Translating the test shader ${source} to DXBC" VERBATIM)
    list(APPEND blobs ${shaderDir}/${name}.dxbc)
  endforeach()
  # The comparison shader once more with each float comparison of the other kind.
  find_program(VANTO_SPIRV_DIS spirv-dis)
  find_program(VANTO_SPIRV_AS spirv-as)
  if(VANTO_SPIRV_DIS AND VANTO_SPIRV_AS)
    add_custom_command(OUTPUT ${shaderDir}/comparison_twins_comp.dxbc
      COMMAND ${CMAKE_COMMAND} -DDIS=${VANTO_SPIRV_DIS} -DAS=${VANTO_SPIRV_AS} -DIN=${shaderDir}/comparisons_comp.spv
              -DOUT=${shaderDir}/comparison_twins_comp.spv -P ${CMAKE_CURRENT_SOURCE_DIR}/SwapComparisonKinds.cmake
      COMMAND ${VANTO_NATIVE_TOOLS_DIR}/EktDxbc -O${shaderDir} ${shaderDir}/comparison_twins_comp.spv
      DEPENDS ${shaderDir}/comparisons_comp.dxbc ${CMAKE_CURRENT_SOURCE_DIR}/SwapComparisonKinds.cmake
      COMMENT "Translating the test shader comparisons.comp with its comparisons' twins to DXBC" VERBATIM)
    list(APPEND blobs ${shaderDir}/comparison_twins_comp.dxbc)
  endif()
  add_custom_target(dx11_test_shaders DEPENDS ${blobs})
  add_dependencies(test_dx11 dx11_test_shaders)
  # The effect runtime's tests load real effects of ours: the ".fxo" files
  # that the native build's effect compiler wrote beside its DXBC effects.
  get_filename_component(nativeEffects ${VANTO_NATIVE_TOOLS_DIR}/../shaderbin/dxbc ABSOLUTE)
  target_compile_definitions(test_dx11 PRIVATE VANTO_D3D11_TEST_SHADERS="${shaderDir}" VANTO_D3D11_NATIVE_EFFECTS="${nativeEffects}"
                             VANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
else()
  message(STATUS "No native EktDxbc (VANTO_NATIVE_TOOLS_DIR): the Direct3D 11 tests that draw with shaders are skipped")
endif()

# The Direct3D 12 back end without a device: conversion tables, render
# states, the DDS reader, the effect rebuild's command line and the Windows
# Imaging Component's decoding. Its device tests run on Linux only (vkd3d on
# lavapipe): Wine's Direct3D 12 drops descriptor tables.
if(TARGET vanto_dx12)
  vanto_test(test_d3d12 DIRS Direct3D12 LIBS vanto_dx12 VantoCrossPlatform_MD EXCLUDE "(DeviceTest|D3D12DeviceFixture|D3D12TestHost)\\.cpp$")
  target_compile_definitions(test_d3d12 PRIVATE VANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_tests_properties(test_d3d12 PROPERTIES TIMEOUT ${VANTO_WINE_TEST_TIMEOUT})
endif()

# celvane-host.exe on Direct3D 11 (Wine's over Vulkan, lavapipe) draws the
# scene that the native build's celvane-host draws on Vulkan: the native
# program writes its pictures first (the fixture test, run without Wine), and
# test_host_d3d11 draws and compares, as type 2 and as type 1002.
if(TARGET celvane-host AND VANTO_NATIVE_TOOLS_DIR AND EXISTS ${VANTO_NATIVE_TOOLS_DIR}/celvane-host)
  set(hostPictures ${CMAKE_CURRENT_BINARY_DIR}/host-d3d11)
  add_test(NAME host_d3d11_vulkan
           COMMAND ${VANTO_NATIVE_TOOLS_DIR}/celvane-host --api vulkan --size 256x144 --frames 2 --times noon,dusk --settle --output ${hostPictures}/vulkan)
  set_tests_properties(host_d3d11_vulkan PROPERTIES FIXTURES_SETUP host_d3d11_reference ENVIRONMENT "LP_NUM_THREADS=2"
                       FAIL_REGULAR_EXPRESSION "celvane-host: validation:" TIMEOUT ${VANTO_WINE_TEST_TIMEOUT})
  vanto_test(test_host_d3d11 DIRS HostD3D11 LIBS VantoBase_MD vanto_wic OWN_PCH)
  add_dependencies(test_host_d3d11 celvane-host)
  target_compile_definitions(test_host_d3d11 PRIVATE VANTO_HOST_PATH="$<TARGET_FILE:celvane-host>" VANTO_HOST_PICTURES="${hostPictures}")
  vanto_test_environment(test_host_d3d11 "WINE_D3D_CONFIG=renderer=vulkan" "LP_NUM_THREADS=2")
  # Two runs of the host under Wine, each making the sky's tables anew: about 3 minutes on lavapipe.
  set_tests_properties(test_host_d3d11 PROPERTIES FIXTURES_REQUIRED host_d3d11_reference FAIL_REGULAR_EXPRESSION "celvane-host: validation:"
                       TIMEOUT 600)
else()
  message(STATUS "No native celvane-host (VANTO_NATIVE_TOOLS_DIR): the Direct3D 11 host's pictures are not compared")
endif()

foreach(test test_base test_math test_crossplatform test_sky test_clouds test_plugin test_dx11 test_dx11_gl)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${VANTO_WINE_TEST_TIMEOUT})
endforeach()

# ctest -j starts the costliest tests first; on a fresh clone it has no
# timings yet and ran them in registration order, which left test_host_d3d11
# (registered late, and waiting for its Vulkan pictures) running alone at the
# end. Rough seconds under Wine on two cores; the Vulkan pictures come first,
# as the host's comparison waits for them.
foreach(cost "host_d3d11_vulkan 300" "test_host_d3d11 150" "test_sky 140" "test_clouds 120" "test_dx11_gl 50" "test_plugin 35"
             "test_dx11 25")
  separate_arguments(cost)
  list(GET cost 0 test)
  list(GET cost 1 seconds)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES COST ${seconds})
  endif()
endforeach()

# The DLL's export table holds its C interface and nothing else.
add_test(NAME plugin_exports
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:CelvanePluginRender> -DOBJDUMP=${CMAKE_OBJDUMP}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)
