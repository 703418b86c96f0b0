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
# The plug-in without a device: its tests that hand over a Vulkan device stay on Linux.
vanto_test(test_plugin DIRS Plugin LIBS vanto_plugin vanto_frame vanto_weather vanto_scene VantoClouds_MD
           EXCLUDE "(DeviceTest|HostEndToEndTest|HostSoakTest|BackEndTableTest|FrameExportsTest|PluginLifeCycleTest|ProfileReportTest)\\.cpp$")
add_dependencies(test_plugin CelvanePluginRender)
target_compile_definitions(test_plugin PRIVATE VANTO_CLOUDS_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Clouds/fixtures"
                           VANTO_PLUGIN_LIBRARY="$<TARGET_FILE:CelvanePluginRender>")
foreach(test test_base test_math test_crossplatform test_sky test_clouds test_plugin)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${VANTO_WINE_TEST_TIMEOUT})
endforeach()

# The DLL's export table holds its C interface and nothing else.
add_test(NAME plugin_exports
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:CelvanePluginRender> -DOBJDUMP=${CMAKE_OBJDUMP}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)
