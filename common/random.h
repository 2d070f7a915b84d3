// The program's one random source: MT19937 with the multiplier-69069 seeding.
// It seeds itself from the calendar time (seconds) on first use; main thread only.
#pragma once
#include <cstdint>

enum
{
    randomstatewords = 624
};

struct randomgenerator
{
    uint32_t state[randomstatewords + 1]; // one spare word read past the end by the reload
    uint32_t *next;                       // the next word to temper
    int left;                             // words left before the next reload; -1 before first use
};
extern randomgenerator randomgen;

// the next 32-bit random number; callers reduce it themselves
uint32_t nextrandom();
// restarts the sequence from seed (forced odd, so 0 and 1 give the same sequence)
void seedrandom(uint32_t seed);
