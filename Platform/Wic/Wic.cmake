# The Windows Imaging Component layer that both Direct3D back ends of the
# Windows build decode and encode image files with; whichever back end comes
# first makes it.
if(NOT TARGET vanto_wic)
  add_library(vanto_wic STATIC ${CMAKE_CURRENT_LIST_DIR}/WicCodec.cpp)
  target_include_directories(vanto_wic PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vanto_wic PUBLIC ole32 windowscodecs uuid)
endif()
