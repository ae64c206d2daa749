# Checks a native build's compile database: every program source (app/,
# console/, textio/) compiles with each hardening flag that the compiler
# takes, and, where the build optimises, with _FORTIFY_SOURCE. The flags are
# named here, not taken from cmake/hardening.cmake, so that a flag dropped
# there fails; the binary alone cannot tell (no function of the program has
# a frame large enough for a stack clash probe).
#   cmake -DDATABASE=<build>/compile_commands.json -DSOURCE_DIR=<root>
#         -DCOMPILER=<c++> -DBUILD_TYPE=<type> -P hardening_flags.cmake
cmake_minimum_required(VERSION 3.25)

set(wanted_flags -fPIE -fstack-protector-strong)
# Not every architecture has these two; the compiler says which it takes.
foreach(flag -fstack-clash-protection -fcf-protection)
  execute_process(COMMAND ${COMPILER} ${flag} -Werror -x c++ -c -o /dev/null /dev/null
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    list(APPEND wanted_flags ${flag})
  endif()
endforeach()
if(BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  # Level 3 where the compiler has what it needs, else 2.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fortify_probe.cpp [[
#if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
#error no __builtin_dynamic_object_size
#endif
]])
  execute_process(COMMAND ${COMPILER} -x c++ -c -o /dev/null ${CMAKE_CURRENT_BINARY_DIR}/fortify_probe.cpp
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/fortify_probe.cpp)
  if(status EQUAL 0)
    list(APPEND wanted_flags -D_FORTIFY_SOURCE=3)
  else()
    list(APPEND wanted_flags -D_FORTIFY_SOURCE=2)
  endif()
endif()

file(READ ${DATABASE} database)
string(JSON entries LENGTH "${database}")
set(checked 0)
set(failures "")
math(EXPR last "${entries} - 1")
foreach(index RANGE ${last})
  string(JSON file GET "${database}" ${index} file)
  if(NOT file MATCHES "^${SOURCE_DIR}/(app|console|textio)/")
    continue()
  endif()
  string(JSON command GET "${database}" ${index} command)
  math(EXPR checked "${checked} + 1")
  foreach(flag IN LISTS wanted_flags)
    if(NOT " ${command} " MATCHES " ${flag} ")
      string(APPEND failures "\n  ${file}: no ${flag}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no program source in ${DATABASE}")
endif()
if(failures)
  message(FATAL_ERROR "compiled without hardening flags:${failures}")
endif()
message(STATUS "${checked} program sources compile with ${wanted_flags}")
