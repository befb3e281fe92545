# The protocol pages: every folder under protocols/ with a CMakeLists.txt of
# its own, but common/, which they share. Each page's parts are found by its
# folder name NAME, so a new page needs no line in any list of the build:
#   protocols/NAME/          the page's library, velmora_protocol_NAME
#   sim/NAME/*.cpp           its meter models, NameSimModels() in NameSimModels.h
#   tests/NAME/              its tests, when the folder has a CMakeLists.txt
#   fuzz/fuzz_NAME_*.cpp     its fuzz targets
#   bench/bench_NAME_*.cpp   its benchmarks
# The tab order is the order of registration in station/PageTable.cpp.
file(GLOB velmora_page_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/protocols/*/CMakeLists.txt)
set(VELMORA_PAGES)
foreach(list IN LISTS velmora_page_lists)
  get_filename_component(dir ${list} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  if(NOT name STREQUAL common)
    list(APPEND VELMORA_PAGES ${name})
  endif()
endforeach()
list(SORT VELMORA_PAGES)

# velmora_page_files(VAR PATTERN): the files of every page matching PATTERN,
# in which NAME stands for the page's folder name (e.g. fuzz/fuzz_NAME_*.cpp).
function(velmora_page_files var pattern)
  set(found)
  foreach(page IN LISTS VELMORA_PAGES)
    string(REPLACE NAME ${page} glob ${pattern})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${glob})
    list(SORT files)
    list(APPEND found ${files})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
