#pragma once

// What the fuzz targets share: a check that ends the run with a message
// (libFuzzer keeps the input that did it; the replay driver fails), and a
// reader that takes parameters from the front of an input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/expected_texts.h"

[[noreturn]] inline void FuzzFailure(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                           \
    do {                                                                      \
        if (!(condition)) FuzzFailure(std::string(#condition ": ") + (what)); \
    } while (false)

// Hands out the input's bytes from the front; past the end it yields zeros,
// so that every input, however short, decodes to something.
struct FuzzBytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool Empty() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    // 0 .. bound-1 from two bytes.
    int Below(int bound) {
        const int value = Byte() | (Byte() << 8);
        return value % bound;
    }
    std::string_view Take(std::size_t count) {
        const std::size_t left = at < size ? size - at : 0;
        if (count > left) count = left;
        const std::string_view bytes(reinterpret_cast<const char*>(data) + at, count);
        at += count;
        return bytes;
    }
    std::string_view Rest() { return Take(size); }
};
