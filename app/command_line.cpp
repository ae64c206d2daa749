/*
 * Reduces the process's arguments to at most two strings, from one raw text or from a ready-split
 * list. SplitCommandLine steps over the program name, then alternates between skipping separators
 * and taking tokens, with one position that only moves forward. Both routes store through Keep,
 * and ArgumentText reads the result back.
 */
#include "app/command_line.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char Quote = '"';

bool IsSeparator(char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    // Zero is left out, so a NUL inside the text becomes part of a token.
    return value >= 0x01 && value <= 0x20;
}

// Takes one token from `position` on, whose first byte is no separator, and
// leaves `position` on the byte that ended it (or at the end).
void TakeToken(std::string_view line, std::size_t& position, std::string& token) {
    while (position < line.size() && !IsSeparator(line[position])) {
        // Quotes may sit inside a token and are dropped: ab"c d"e gives the one token abc de. An
        // unclosed quote takes the rest of the text.
        if (line[position] != Quote) {
            token.push_back(line[position++]);
            continue;
        }
        ++position;
        while (position < line.size() && line[position] != Quote) token.push_back(line[position++]);
        if (position < line.size()) ++position;  // the closing quote
    }
}

void Keep(CommandLineArguments& arguments, std::string_view argument) {
    if (arguments.count < 2) arguments.items[arguments.count++] = argument;
}

}  // namespace

CommandLineArguments SplitCommandLine(std::string_view line) {
    CommandLineArguments arguments;
    std::size_t position = 0;
    if (!line.empty() && IsSeparator(line[0])) {
        position = 1;  // no program name
    } else {
        std::string programName;
        TakeToken(line, position, programName);
        if (position == line.size()) return arguments;
        ++position;  // the byte that ended it
    }
    while (arguments.count < 2) {
        while (position < line.size()) {
            if (IsSeparator(line[position])) {
                ++position;
            } else if (line[position] == Quote && position + 1 < line.size() && line[position + 1] == Quote) {
                position += 2;
            } else {
                break;
            }
        }
        if (position == line.size()) break;
        std::string token;
        TakeToken(line, position, token);
        // Only a lone quote as the last byte gives an empty token here; keeping it would count an
        // empty argument.
        if (token.empty()) break;
        Keep(arguments, token);
    }
    return arguments;
}

CommandLineArguments ArgumentsFromList(int count, const char* const* list) {
    CommandLineArguments arguments;
    // A count of zero or less, such as argc - 1 when argc is 0, leaves the list untouched.
    for (int index = 0; index < count && arguments.count < 2; ++index) {
        if (list[index][0] != '\0') Keep(arguments, std::string_view(list[index], std::strlen(list[index])));
    }
    return arguments;
}

std::string ArgumentText(const CommandLineArguments& arguments, int index) {
    if (index < 1 || index > arguments.count) return std::string();
    return arguments.items[index - 1];
}
