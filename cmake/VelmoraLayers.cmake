# Layers of the station, lowest first. Each layer's library sees only the
# folders of its own layer and of the layers below it: its include root is a
# folder of links to those source folders, so an include that runs upward
# names a file the compiler cannot find.
set(VELMORA_LAYERS platform store model record engine protocols station)
set(VELMORA_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# velmora_link_folder(TARGET LINK): LINK becomes a link to the folder TARGET.
# A Windows host gets a directory junction: a symbolic link there needs an
# administrator or the developer mode.
function(velmora_link_folder target link)
  if(EXISTS ${link})
    return()
  endif()
  if(CMAKE_HOST_WIN32)
    file(TO_NATIVE_PATH "${link}" native_link)
    file(TO_NATIVE_PATH "${target}" native_target)
    execute_process(COMMAND cmd /c mklink /J "${native_link}" "${native_target}"
      RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot make the junction ${link} -> ${target}")
    endif()
  else()
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# velmora_layer_root(LAYER): makes ${VELMORA_LAYER_ROOTS}/LAYER with a link
# to every source folder of LAYER and below.
function(velmora_layer_root layer)
  set(root ${VELMORA_LAYER_ROOTS}/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(below IN LISTS VELMORA_LAYERS)
    velmora_link_folder(${CMAKE_SOURCE_DIR}/${below} ${root}/${below})
    if(below STREQUAL layer)
      break()
    endif()
  endforeach()
endfunction()

foreach(layer IN LISTS VELMORA_LAYERS)
  velmora_layer_root(${layer})
endforeach()

# velmora_layer_library(TARGET LAYER [DEPENDS lower targets...])
function(velmora_layer_library target layer)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_library(${target} STATIC)
  # Not passed on: a layer linking a lower one keeps its own root.
  target_include_directories(${target} PRIVATE ${VELMORA_LAYER_ROOTS}/${layer})
  target_link_libraries(${target} PUBLIC velmora_options ${ARG_DEPENDS})
endfunction()
