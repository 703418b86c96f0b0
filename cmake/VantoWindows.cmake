# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake): every
# DLL and program in one folder, so the test programs find the engine layers
# and the compiler's runtime DLLs without a PATH; warnings are errors.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The libraries keep their names as DLLs (CelvanePluginRender.dll, VantoBase_MD.dll).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
# GCC 12 reports bogus overlaps, bounds and overflows in its own std::string
# code when it inlines it at -O2 and above (-Wrestrict, -Warray-bounds and
# -Wstringop-overflow on operator+ of a temporary string); those warnings are
# off rather than the errors.
add_compile_options(-Werror -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)

# The C runtime's math functions in place of mingw-w64's x87 ones (see the
# source); linked into every target made after this.
add_library(vanto_crt_math STATIC ${CMAKE_CURRENT_LIST_DIR}/mingw-crt-math.c)
target_compile_options(vanto_crt_math PRIVATE -O2 -fno-builtin)
link_libraries(vanto_crt_math)

# The engine layers share the compiler's runtime DLLs, so one C++ runtime
# (one std::cout, one heap) serves a test program and the layers it loads.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "the compiler's runtime ${runtime} was not found")
  endif()
  file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()

# The render plug-in is one DLL a host loads alone: the C++ runtime is linked
# into it, and only the names marked for export (its C interface) leave it.
function(vanto_windows_plugin target)
  target_link_options(${target} PRIVATE -static -Wl,--no-undefined)
endfunction()
