# The station's version: PROJECT_VERSION is the one place it is set. A build
# of the commit tagged v<PROJECT_VERSION> is that version; any other build
# adds the commit (+g<commit>, and .dirty for uncommitted changes), so a
# program built between two releases never claims to be one.
#
# The build writes the text at every build into generated/version.txt and
# generated/VersionText.cpp (compiled into the platform library), each
# rewritten only when the text changes; the programs, the package (through
# packaging/CPackVersion.cmake), its changelog and its manual pages take it
# from there. velmora_version_text(OUT) gives it at configure time.
function(velmora_version_text out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBASE=${PROJECT_VERSION} -DPRINT=ON
    -P ${CMAKE_SOURCE_DIR}/cmake/VelmoraVersionText.cmake OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(VELMORA_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/VersionText.cpp)
set(VELMORA_VERSION_FILE ${CMAKE_BINARY_DIR}/generated/version.txt)
add_custom_target(velmora_version_text
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBASE=${PROJECT_VERSION} -DOUT=${VELMORA_VERSION_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/VelmoraVersionText.cmake
  BYPRODUCTS ${VELMORA_VERSION_SOURCE} ${VELMORA_VERSION_FILE}
  COMMENT "" VERBATIM)
