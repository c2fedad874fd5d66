#pragma once
// A failed check in a fuzz target: say what broke, then abort() so that libFuzzer keeps the input.
// (A plain null write could be optimised away and go unnoticed.)

#include <cstdio>
#include <cstdlib>

#define FF_FUZZ_CHECK(condition, ...)                                                            \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "check failed at %s:%d: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                   \
            std::fputc('\n', stderr);                                                            \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
