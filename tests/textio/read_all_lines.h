#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textio/text_input.h"

// The lines of an open stream as the scan sees them: each one's text taken
// after the skip that follows it.
inline std::vector<std::string> ReadAllLines(TextInput& input) {
    std::vector<std::string> lines;
    BoundedString line;
    while (!AtEndOfText(input)) {
        const std::string_view text = ReadLineInPlace(input, line);
        SkipToNextLine(input);
        lines.emplace_back(text);
        if (lines.size() > 10000) break;  // a reader that stops consuming
    }
    return lines;
}

// The same lines as the scan's loop reads them, one call a line: the fast
// path, held to the steps above.
inline std::vector<std::string> ReadAllLinesAsTheScan(TextInput& input) {
    std::vector<std::string> lines;
    BoundedString line;
    std::string_view text;
    while (ReadNextLine(input, line, text)) {
        lines.emplace_back(text);
        if (lines.size() > 10000) break;  // a reader that stops consuming
    }
    return lines;
}
