#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// The first cursor placement (CSI row;column H, either number left out for
// 1) in `bytes` that lies past the last column or row of a terminal of
// `columns` x `rows`, or "" when none does. A terminal takes such a
// placement to its edge, so the screen alone does not show it.
inline std::string PlacementPastEdge(std::string_view bytes, int columns, int rows) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end == std::string_view::npos || bytes[end] != 'H') continue;
        const std::string parameters(bytes.substr(at + 2, end - at - 2));
        const std::size_t semicolon = parameters.find(';');
        const int row = std::atoi(parameters.c_str());
        const int column = semicolon == std::string::npos ? 1 : std::atoi(parameters.c_str() + semicolon + 1);
        if (row > rows || column > columns) return std::string(bytes.substr(at, end + 1 - at));
    }
    return "";
}
