#pragma once

#include <string_view>

// Writes every byte to the descriptor, going on after partial writes and
// interruptions; stops silently when the descriptor fails (a terminal that
// went away shows nothing more).
void WriteAll(int descriptor, std::string_view bytes);
