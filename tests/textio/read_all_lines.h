#pragma once

#include <string>
#include <vector>

#include "textio/text_input.h"

// The lines of an open stream as the scan sees them.
inline std::vector<std::string> ReadAllLines(TextInput& input) {
    std::vector<std::string> lines;
    BoundedString line;
    while (!AtEndOfText(input)) {
        ReadLineText(input, line);
        SkipToNextLine(input);
        lines.emplace_back(View(line));
        if (lines.size() > 10000) break;  // a reader that stops consuming
    }
    return lines;
}
