# celvane-host.exe, the Windows build's host program: the plug-in
# (CelvanePluginRender.dll, beside it) driven on a Direct3D 11 device through
# the C interface alone. Its effects are the native build's DXBC effects and
# their ".fxo" files, in the shaderbin/dxbc folder beside VANTO_NATIVE_TOOLS_DIR.
# The pictures are written with stb_image_write (Debian's libstb-dev), whose
# header comes in alone so that no other Linux header is seen.
set(VANTO_NATIVE_TOOLS_DIR "" CACHE PATH "bin folder of a native build, for its EktDxbc")
set(stbHeader /usr/include/stb/stb_image_write.h)
if(NOT EXISTS ${stbHeader})
  message(STATUS "No ${stbHeader} (libstb-dev): celvane-host.exe is not built")
  return()
endif()
set(hostInclude ${CMAKE_BINARY_DIR}/host-include)
configure_file(${stbHeader} ${hostInclude}/stb/stb_image_write.h COPYONLY)
set(host ${PROJECT_SOURCE_DIR}/tools/CelvaneHost)
add_executable(celvane-host ${host}/Main.cpp ${host}/HostBenchmark.cpp ${host}/HostCamera.cpp ${host}/HostMemoryTracker.cpp
               ${host}/PluginLibrary.cpp ${host}/PluginSession.cpp ${host}/ProfileReport.cpp ${host}/HostOptions.cpp ${host}/HostInputs.cpp
               ${host}/D3D11HostGraphics.cpp ${host}/ResidentMemoryWindows.cpp
               ${PROJECT_SOURCE_DIR}/tools/CommandLine/CommandLine.cpp ${PROJECT_SOURCE_DIR}/tools/HeadlessHost/ImageFiles.cpp)
target_include_directories(celvane-host PRIVATE ${PROJECT_SOURCE_DIR})
# The picture writer's source holds stb_image_write's implementation.
vanto_unity(celvane-host STANDALONE "/ImageFiles\\.cpp$")
target_include_directories(celvane-host SYSTEM PRIVATE ${hostInclude})
target_link_libraries(celvane-host PRIVATE d3d11 dxgi dxguid psapi)
# One program a host machine runs alone: the C++ runtime inside.
target_link_options(celvane-host PRIVATE -static)
set(nativeEffects "")
if(VANTO_NATIVE_TOOLS_DIR)
  get_filename_component(nativeEffects ${VANTO_NATIVE_TOOLS_DIR}/../shaderbin/dxbc ABSOLUTE)
endif()
target_compile_definitions(celvane-host PRIVATE VANTO_HOST_D3D11=1
  VANTO_PLUGIN_LIBRARY="CelvanePluginRender.dll"
  VANTO_DXBC_SHADER_DIR="${nativeEffects}"
  VANTO_SHADER_BINARY_DIR="${nativeEffects}"
  VANTO_TEXTURE_DIR="${VANTO_DATA_DIR}/Textures")
add_dependencies(celvane-host CelvanePluginRender)
