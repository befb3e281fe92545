# cmake -DSTRIP=x86_64-w64-mingw32-strip -DDIR=stage -P StripDlls.cmake
# The DLLs come from the Qt kit and the compiler with their debug
# information; the installer needs none of it (about 7 MB of the .msi).
if(NOT STRIP OR NOT EXISTS "${STRIP}")
  find_program(STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
endif()
file(GLOB_RECURSE dlls ${DIR}/*.dll)
foreach(dll IN LISTS dlls)
  execute_process(COMMAND ${STRIP} --strip-debug ${dll} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot strip ${dll}")
  endif()
endforeach()
