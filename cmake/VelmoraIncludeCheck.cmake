# Every include names its file from the root of its layer. A relative one
# ("../engine/...") would reach past the layer's include root, since the
# compiler looks next to the including file first: such a file fails the
# configuration, naming the line.
function(velmora_check_includes)
  set(found "")
  foreach(folder platform store model record engine protocols station sim ui programs tests bench fuzz)
    file(GLOB_RECURSE sources ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\.?/")
      foreach(line IN LISTS lines)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
        string(APPEND found "\n  ${name}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "Relative includes reach past the layers' include roots; name the file from its layer's root:${found}")
  endif()
endfunction()
velmora_check_includes()
