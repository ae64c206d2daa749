#pragma once

// The seed of a random test. Each random test draws from its own seed, unless
// ZORVIK_TEST_SEED is set (a number: decimal, or hexadecimal after 0x), which
// then replaces it; either way the seed goes to standard output, so that a run
// that failed can be drawn again:
//   ZORVIK_TEST_SEED=0x5eed0003 ctest --test-dir build/test -R RandomTexts

#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// `usual` is the test's own seed; `what`, when given, tells apart the runs of
// one test that each draw from a seed of their own.
inline std::uint64_t TestSeed(std::uint64_t usual, const char* what = nullptr) {
    std::uint64_t seed = usual;
    const char* given = std::getenv("ZORVIK_TEST_SEED");
    if (given != nullptr && *given != '\0') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(given, &end, 0);
        if (errno != 0 || *end != '\0' || *given == '-') {
            ADD_FAILURE() << "ZORVIK_TEST_SEED=" << given
                          << " is no seed: a number, decimal or 0x hexadecimal";
        } else {
            seed = value;
        }
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("[   SEED   ] %s.%s%s%s: ZORVIK_TEST_SEED=0x%" PRIx64 "\n",
                test ? test->test_suite_name() : "?", test ? test->name() : "?", what ? ", " : "",
                what ? what : "", seed);
    std::fflush(stdout);
    return seed;
}
