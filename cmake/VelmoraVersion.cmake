# The station's version: PROJECT_VERSION is the one place it is set. A build
# of the commit tagged v<PROJECT_VERSION> is that version; any other build
# adds the commit (+g<commit>, and .dirty for uncommitted changes), so a
# program built between two releases never claims to be one.
#
# velmora_version_text(OUT) gives the text at configure time (package and
# installer names); the programs and the record take it from the library
# velmora_version, whose source is written again at every build and
# rewritten only when the text changes.
function(velmora_version_text out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBASE=${PROJECT_VERSION} -DPRINT=ON
    -P ${CMAKE_SOURCE_DIR}/cmake/VelmoraVersionText.cmake OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(VELMORA_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/VersionText.cpp)
add_custom_target(velmora_version_text
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBASE=${PROJECT_VERSION} -DOUT=${VELMORA_VERSION_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/VelmoraVersionText.cmake
  BYPRODUCTS ${VELMORA_VERSION_SOURCE}
  COMMENT "" VERBATIM)
