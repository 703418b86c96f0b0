# The Vulkan back end: its objects (which tell the plug-in's table that the
# back end is built) and how its effects are built from the shared effect
# sources with the GLSL folder (an effect build: shader folder, compiler
# configuration, intermediate folder, output folder).
vanto_objects(vanto_vulkan DIRS Platform/Vulkan STANDALONE "/TextureFile\\.cpp$" LIBS vanto_crossplatform Vulkan::Vulkan SPIRV-Tools-static)
target_compile_definitions(vanto_vulkan PUBLIC VANTO_WITH_VULKAN=1)
list(APPEND VANTO_BACK_ENDS vanto_vulkan)
list(APPEND VANTO_EFFECT_BUILDS "${CMAKE_CURRENT_LIST_DIR}/GLSL|GLSL.json|${CMAKE_BINARY_DIR}/Platform/Vulkan/ekt_intermediate|${VANTO_SHADER_BINARY_DIR}")
