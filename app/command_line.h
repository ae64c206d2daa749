#pragma once

#include <string>
#include <string_view>

// The first two arguments of the command line, whole, however long; later
// ones are never kept.
struct CommandLineArguments {
    int count = 0;
    std::string items[2];
};

// Splits a raw command-line text (program name first) into its arguments:
// separators are runs of bytes 0x01-0x20, a double quote opens a section that
// runs to the next one, an empty pair of quotes between arguments is no
// argument, and there is no escape character.
CommandLineArguments SplitCommandLine(std::string_view commandLine);

// Arguments that arrive already split (POSIX argv without the program name):
// empty ones are dropped, the first two are kept.
CommandLineArguments ArgumentsFromList(int count, const char* const* list);

// Argument `index` (1-based); empty when there are fewer arguments.
std::string ArgumentText(const CommandLineArguments& arguments, int index);
