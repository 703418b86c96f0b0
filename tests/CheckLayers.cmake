# Fails when a source includes a header of a layer above its own.
# cmake -DSOURCE=<tree> -P CheckLayers.cmake
#
# The layers, lowest first. A layer may include itself and the layers named
# after its colon; without a colon, every layer listed before it. A file
# belongs to the layer of the longest folder that holds it; files outside
# these folders are not checked.
#
# The back ends (every Platform folder but CrossPlatform and Windows) sit
# above the frame owner: they implement the render platform, and only the
# plug-in and the programs above it pick one. The Direct3D back ends read
# their shaders with the effect compiler's DXBC reader. The editor binds the engine
# layers up to the clouds. Tools, the demo, the tests and the benchmarks are
# programs over everything.
set(layers
  "Base=Base"
  "Math=Math"
  "Geometry=Geometry"
  "Values=Platform/CrossPlatform/Values"
  "Platform=Platform/CrossPlatform,Platform/Windows"
  "Sky=Sky"
  "TerrainScene=Terrain,Scene"
  "Clouds=Clouds"
  "Weather=Weather"
  "Frame=Frame"
  "BackEnds=Platform:Base,Math,Geometry,Values,Platform,Dxbc"
  "Plugins=Plugins"
  "Palavex=editor/Palavex:Base,Math,Geometry,Values,Platform,Sky,TerrainScene,Clouds"
  "Editor=editor:Base,Math,Geometry,Values,Platform,Sky,TerrainScene,Clouds,Palavex"
  "Dxbc=tools/EffectCompiler/Dxbc"
  "Tools=tools"
  "App=app"
  "Tests=tests"
  "Benchmarks=benchmarks")

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<tree> -P CheckLayers.cmake")
endif()

# folder -> layer, and layer -> the layers it may include.
set(folders)
set(earlier)
foreach(entry ${layers})
  string(REGEX MATCH "^([^=]+)=([^:]+)(:(.*))?$" _ "${entry}")
  set(name ${CMAKE_MATCH_1})
  string(REPLACE "," ";" dirs "${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_3)
    string(REPLACE "," ";" allowed "${CMAKE_MATCH_4}")
  else()
    set(allowed ${earlier})
  endif()
  set(allowed_${name} ${allowed} ${name})
  foreach(dir ${dirs})
    list(APPEND folders ${dir})
    set(layer_of_${dir} ${name})
  endforeach()
  list(APPEND earlier ${name})
endforeach()

# The layer of a path relative to SOURCE: its longest listed folder.
function(layer_of path out)
  set(best "")
  set(bestLength 0)
  foreach(dir ${folders})
    string(LENGTH "${dir}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${dir}/" AND length GREATER bestLength)
      set(best ${layer_of_${dir}})
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(roots)
foreach(dir ${folders})
  string(REGEX REPLACE "/.*" "" root "${dir}")
  list(APPEND roots ${root})
endforeach()
list(REMOVE_DUPLICATES roots)
set(patterns)
foreach(root ${roots})
  foreach(ext h hpp inl c cpp)
    list(APPEND patterns "${SOURCE}/${root}/*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE files RELATIVE "${SOURCE}" ${patterns})

# An include resolves as the build resolves it: beside the file, then from the
# tree's root, then from tests/ (the test support folder) and editor/.
set(violations 0)
foreach(file ${files})
  layer_of("${file}" from)
  if(NOT from)
    continue()
  endif()
  file(STRINGS "${SOURCE}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  get_filename_component(here "${file}" DIRECTORY)
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    set(target "")
    foreach(base "${here}" "" "tests" "editor")
      if(base STREQUAL "")
        set(candidate "${name}")
      else()
        set(candidate "${base}/${name}")
      endif()
      if(EXISTS "${SOURCE}/${candidate}" AND NOT IS_DIRECTORY "${SOURCE}/${candidate}")
        cmake_path(NORMAL_PATH candidate OUTPUT_VARIABLE target)
        break()
      endif()
    endforeach()
    if(NOT target)
      continue()
    endif()
    layer_of("${target}" to)
    if(NOT to OR to IN_LIST allowed_${from})
      continue()
    endif()
    # Only now find the line number.
    file(READ "${SOURCE}/${file}" text)
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines lineNumber)
    math(EXPR lineNumber "${lineNumber} + 1")
    message("${file}(${lineNumber}): error: includes ${target}: layer ${to} is above ${from}")
    math(EXPR violations "${violations} + 1")
  endforeach()
endforeach()

list(LENGTH files count)
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) run up the layers (${count} files read)")
endif()
message("no include runs up the layers (${count} files read)")
