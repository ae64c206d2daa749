#pragma once

#include <string>

// `count` letters a-z in turn, starting `offset` letters on: neighbours
// differ, so a text cut or shifted at the wrong place shows.
inline std::string Pattern(int count, int offset = 0) {
    std::string text;
    for (int index = 0; index < count; ++index) text.push_back(static_cast<char>('a' + (index + offset) % 26));
    return text;
}

// The progress text as the program must show it, built here on its own.
inline std::string Progress(long long lineNumber, const std::string& shownName) {
    return "Processing line #" + std::to_string(lineNumber) + " of " + shownName + "...";
}
