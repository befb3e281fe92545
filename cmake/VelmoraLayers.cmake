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

# The folders above the core, each with the folders it may include, lowest
# first: the simulator sees the platform only; the adapters and the window
# see the core and the simulator; the program entries the window too; the
# tests everything; the benchmarks and fuzzers the core, the simulator and
# the test doubles.
set(VELMORA_TOP_ROOTS
  "sim:platform,sim"
  "ui:platform,store,model,record,engine,protocols,station,sim,ui"
  "programs:platform,store,model,record,engine,protocols,station,sim,ui,programs"
  "bench:platform,store,model,record,engine,protocols,station,sim,ui,programs,tests,bench"
  "fuzz:platform,store,model,engine,protocols,station,sim,tests,fuzz"
  "tests:platform,store,model,record,engine,protocols,station,sim,ui,programs,bench,tests")
foreach(entry IN LISTS VELMORA_TOP_ROOTS)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 top)
  list(GET parts 1 folders)
  string(REPLACE "," ";" folders "${folders}")
  file(MAKE_DIRECTORY ${VELMORA_LAYER_ROOTS}/${top})
  foreach(dir IN LISTS folders)
    velmora_link_folder(${CMAKE_SOURCE_DIR}/${dir} ${VELMORA_LAYER_ROOTS}/${top}/${dir})
  endforeach()
endforeach()

# velmora_sees(TARGET ROOT): TARGET's own sources include through ROOT, one
# of the layers or of the folders above them.
function(velmora_sees target root)
  target_include_directories(${target} PRIVATE ${VELMORA_LAYER_ROOTS}/${root})
endfunction()

# velmora_protocol_library(NAME [DEPENDS targets...]): the library of one
# protocol folder, velmora_protocol_NAME. Its include root holds the layers
# below the protocols and, of protocols/, only common/ and its own folder: a
# protocol that includes another's file does not compile.
function(velmora_protocol_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(root ${VELMORA_LAYER_ROOTS}/protocols-${name})
  file(MAKE_DIRECTORY ${root}/protocols)
  foreach(below IN LISTS VELMORA_LAYERS)
    if(below STREQUAL protocols)
      break()
    endif()
    velmora_link_folder(${CMAKE_SOURCE_DIR}/${below} ${root}/${below})
  endforeach()
  velmora_link_folder(${CMAKE_SOURCE_DIR}/protocols/common ${root}/protocols/common)
  velmora_link_folder(${CMAKE_SOURCE_DIR}/protocols/${name} ${root}/protocols/${name})
  add_library(velmora_protocol_${name} STATIC)
  target_include_directories(velmora_protocol_${name} PRIVATE ${root})
  target_link_libraries(velmora_protocol_${name} PUBLIC velmora_options velmora_engine ${ARG_DEPENDS})
endfunction()

# velmora_layer_library(TARGET LAYER [DEPENDS lower targets...])
function(velmora_layer_library target layer)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_library(${target} STATIC)
  # Not passed on: a layer linking a lower one keeps its own root.
  target_include_directories(${target} PRIVATE ${VELMORA_LAYER_ROOTS}/${layer})
  target_link_libraries(${target} PUBLIC velmora_options ${ARG_DEPENDS})
endfunction()
