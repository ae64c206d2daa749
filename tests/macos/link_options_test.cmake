# Fails when the link line of a macOS program gives the linker an option
# that only GNU's linkers take. Apple's linker stops at one ("ld: unknown
# option: -z"), but zig's linker for macOS takes -z without a word and
# ignores it, so a build here cannot tell: this reads the line.
#   cmake -DLINK_LINE=<build>/CMakeFiles/zorvik.dir/link.txt -DPROGRAM=zorvik
#         -P link_options_test.cmake
cmake_minimum_required(VERSION 3.25)

# What the linker must not be given: a regular expression over one of its
# options, and what such an option is (no semicolons: the table is a list).
set(gnu_only
  "^-z"
  "an ELF -z keyword (relro, now, noexecstack, ...)"
  "^--"
  "a GNU long option (--nxcompat, --dynamicbase, --high-entropy-va, --as-needed, ...), of which Apple's linker has none"
  "^-(soname|rpath-link|Bsymbolic|Bstatic|Bdynamic|E)$"
  "an option of GNU ld's own"
)

if(NOT EXISTS "${LINK_LINE}")
  message(FATAL_ERROR "no link line at ${LINK_LINE} (the test reads the Makefile generators' link.txt)")
endif()
file(STRINGS "${LINK_LINE}" lines)
set(link_line "")
foreach(line IN LISTS lines)
  if(" ${line} " MATCHES " -o ${PROGRAM} ")
    set(link_line "${line}")
  endif()
endforeach()
if(NOT link_line)
  message(FATAL_ERROR "${LINK_LINE} links no ${PROGRAM}:\n${lines}")
endif()

# The linker's arguments: those the compiler driver passes on (-Wl,a,b and
# -Xlinker a), and -z, which the driver hands to the linker itself.
separate_arguments(words UNIX_COMMAND "${link_line}")
set(linker_arguments "")
set(for_linker FALSE)
foreach(word IN LISTS words)
  if(for_linker)
    list(APPEND linker_arguments "${word}")
    set(for_linker FALSE)
  elseif(word STREQUAL "-Xlinker")
    set(for_linker TRUE)
  elseif(word MATCHES "^-Wl,(.*)")
    string(REPLACE "," ";" parts "${CMAKE_MATCH_1}")
    list(APPEND linker_arguments ${parts})
  elseif(word MATCHES "^-z")
    list(APPEND linker_arguments "${word}")
    if(word STREQUAL "-z")
      set(for_linker TRUE)
    endif()
  endif()
endforeach()

# -z and its keyword, two arguments, are one option.
set(options "")
set(keyword_next FALSE)
foreach(argument IN LISTS linker_arguments)
  if(keyword_next)
    list(POP_BACK options z)
    set(argument "-z ${argument}")
  endif()
  list(APPEND options "${argument}")
  string(COMPARE EQUAL "${argument}" "-z" keyword_next)
endforeach()

set(failures "")
foreach(option IN LISTS options)
  set(rules ${gnu_only})
  while(rules)
    list(POP_FRONT rules pattern what)
    if(option MATCHES "${pattern}")
      string(APPEND failures "\n  ${option}: ${what}")
    endif()
  endwhile()
endforeach()
if(failures)
  message(FATAL_ERROR "${PROGRAM} is linked for macOS with options of GNU's linkers:${failures}\n"
                      "the link line: ${link_line}")
endif()
list(LENGTH options count)
message(STATUS "${PROGRAM}'s link line gives the linker ${count} options, none of GNU's alone: ${options}")
