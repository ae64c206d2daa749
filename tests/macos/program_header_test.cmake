# Checks that a program built for macOS is one: a 64-bit Mach-O executable
# for the CPU it was built for, position-independent (macOS's default, which
# address space randomisation needs).
#   cmake -DPROGRAM=<build>/zorvik -DPROCESSOR=<arm64|x86_64> -P program_header_test.cmake
cmake_minimum_required(VERSION 3.25)

# The CPU types of <mach/machine.h>, as the header's bytes (little-endian).
set(cpu_type_arm64 0c000001)
set(cpu_type_x86_64 07000001)
if(NOT DEFINED cpu_type_${PROCESSOR})
  message(FATAL_ERROR "no Mach-O CPU type known for '${PROCESSOR}'")
endif()

# struct mach_header_64: magic, cputype, cpusubtype, filetype, ncmds,
# sizeofcmds, flags; each field 4 bytes, 8 hexadecimal digits here.
file(READ "${PROGRAM}" header LIMIT 28 HEX)
string(LENGTH "${header}" digits)
if(digits LESS 56)
  message(FATAL_ERROR "${PROGRAM}: ${digits} hexadecimal digits, not a Mach-O header")
endif()
# Each: the field's offset in digits, the bytes it must hold, what they say.
set(fields
  0 cffaedfe "the 64-bit Mach-O magic (MH_MAGIC_64)"
  8 ${cpu_type_${PROCESSOR}} "the CPU type of ${PROCESSOR}"
  24 02000000 "an executable (MH_EXECUTE)"
)
set(failures "")
while(fields)
  list(POP_FRONT fields offset wanted what)
  string(SUBSTRING "${header}" ${offset} 8 found)
  if(NOT found STREQUAL wanted)
    string(APPEND failures "\n  bytes ${found} at ${offset}, not ${wanted}: ${what}")
  endif()
endwhile()
# MH_PIE, 0x200000: bit 0x20 of the flags' third byte.
string(SUBSTRING "${header}" 52 2 flags_byte)
math(EXPR pie "0x${flags_byte} & 0x20")
if(pie EQUAL 0)
  string(APPEND failures "\n  no MH_PIE in the flags: not position-independent")
endif()
if(failures)
  message(FATAL_ERROR "${PROGRAM} is not a macOS program for ${PROCESSOR}:${failures}")
endif()
message(STATUS "${PROGRAM}: a position-independent Mach-O executable for ${PROCESSOR}")
