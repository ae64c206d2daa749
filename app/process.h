#pragma once

#include <string_view>

#include "app/command_line.h"

// What the operating system hands the process: its arguments and its end.
// process_posix.cpp and process_win32.cpp are the two sides.

// The first two arguments. POSIX takes them from argv; Windows ignores argv
// and splits its raw command line itself.
CommandLineArguments ReadCommandLine(int argc, char** argv);

// Exit processing: the visible cursor is put on the program cursor, the
// standard streams are closed, the process ends; a pending I/O error goes
// with it unreported (the scan has taken every one by then).
[[noreturn]] void EndProcess(int status);

// Writes the bytes to standard error as they are.
void WriteStandardError(std::string_view bytes);
