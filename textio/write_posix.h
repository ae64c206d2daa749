#pragma once

#include <string_view>

// Writes every byte to the descriptor, going on after partial writes and
// interruptions; after each, WhileCallWaits is called. Returns 0, or the
// errno of the write that failed (EIO for one that took nothing without a
// reason): the caller decides what a descriptor that cannot be written
// means.
int WriteAll(int descriptor, std::string_view bytes);
