#pragma once

#include <string>
#include <string_view>

// The part of the Windows file layer (file_win32.cpp) that only Windows has.

// The text of code page `from` in code page `to` (Windows code page numbers).
// A character `to` lacks becomes a look-alike where the system knows one
// (’ becomes '), else '?'. With a code page of 0 (no console), the same code
// page twice, or a conversion the system refuses, the text stays as it is.
std::string RecodeText(std::string_view text, unsigned from, unsigned to);
