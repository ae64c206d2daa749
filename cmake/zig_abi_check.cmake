# Run after project() in a build with zig's compilers (cmake/zig.cmake): each
# enabled C or C++ compiler must have passed CMake's look at it.
get_property(zorvik_zig_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
foreach(language IN LISTS zorvik_zig_languages)
  if(language MATCHES "^(C|CXX)$" AND NOT CMAKE_${language}_ABI_COMPILED)
    message(FATAL_ERROR "CMake's look at the ${language} compiler ${CMAKE_${language}_COMPILER} failed "
                        "(\"Detecting ${language} compiler ABI info - failed\"): zig refused an argument "
                        "that the compiler script does not filter; CMakeFiles/CMakeError.log says which")
  endif()
endforeach()
