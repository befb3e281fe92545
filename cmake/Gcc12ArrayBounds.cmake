# GCC 12 reports -Warray-bounds inside std::vector<unsigned char>::insert
# when the vector was made from an initializer list just before ("offset 8
# is out of the bounds [0, 8]" from memcpy), where nothing is out of bounds:
# a false positive of that release. Without -Warray-bounds the same memcpy
# is reported as -Wstringop-overread ("reading 1 or more bytes from a region
# of size 0"). Both are silenced for GCC 12 only, on the targets where they
# fire, so every other compiler and target keeps them.
function(velmora_silence_gcc12_array_bounds)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    foreach(target IN LISTS ARGN)
      if(TARGET ${target})
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overread)
      endif()
    endforeach()
  endif()
endfunction()
