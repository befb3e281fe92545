# cmake -DIN=changelog.in -DOUT=changelog -DVERSION_FILE=version.txt -DMAINTAINER=... -P Changelog.cmake
file(STRINGS ${VERSION_FILE} VELMORA_VERSION LIMIT_COUNT 1)
set(VELMORA_PACKAGE_MAINTAINER "${MAINTAINER}")
configure_file(${IN} ${OUT} @ONLY)
