#pragma once

#include <csignal>
#include <string_view>

// Writes every byte to the descriptor, going on after partial writes and
// interruptions. Returns 0, or the errno of the write that failed (EIO for
// one that took nothing without a reason): the caller decides what a
// descriptor that cannot be written means. When `writesCutShort` is given it
// is counted up after every write that took some of the bytes but not all
// (one that a signal cut short while it waited for room), for a signal
// handler that watches whether the descriptor still takes any.
int WriteAll(int descriptor, std::string_view bytes, volatile std::sig_atomic_t* writesCutShort = nullptr);
