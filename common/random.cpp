/*
 * Hands out one tempered word per call from a shared block of 624 and regenerates the block when
 * it is used up. seedrandom only fills the state, and the next draw regenerates it.
 */
#include "common/random.h"
#include <ctime>

enum
{
    mtshift = 397
};
static const uint32_t mtmatrix = 0x9908B0DFU;

randomgenerator randomgen = { { 0 }, nullptr, -1 };

void seedrandom(uint32_t seed)
{
    uint32_t x = seed | 1U;
    uint32_t *s = randomgen.state;
    randomgen.left = 0;
    *s++ = x;
    for(int j = 1; j < randomstatewords; j++) *s++ = (x *= 69069U);
}

static inline uint32_t temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680U;
    y ^= (y << 15) & 0xEFC60000U;
    return y ^ (y >> 18);
}

static inline uint32_t twist(uint32_t m, uint32_t s0, uint32_t s1)
{
    return m ^ (((s0 & 0x80000000U) | (s1 & 0x7FFFFFFFU)) >> 1) ^ ((s1 & 1U) ? mtmatrix : 0U);
}

// regenerates the 624 words and returns the first, tempered
static uint32_t reloadrandom()
{
    uint32_t *state = randomgen.state;
    // nextrandom has already lowered left: -2 means nothing was seeded yet, while -1 follows a
    // used-up block or seedrandom and keeps the state.
    if(randomgen.left < -1) seedrandom((uint32_t)time(nullptr));
    randomgen.left = randomstatewords - 1;
    randomgen.next = state + 1;
    uint32_t *p0 = state, *p2 = state + 2, *pm = state + mtshift;
    uint32_t s0 = state[0], s1 = state[1];
    for(int j = randomstatewords - mtshift; j > 0; j--, s0 = s1, s1 = *p2++) *p0++ = twist(*pm++, s0, s1);
    pm = state;
    for(int j = mtshift - 1; j > 0; j--, s0 = s1, s1 = *p2++) *p0++ = twist(*pm++, s0, s1);
    // The last word pairs with the first, which is already regenerated and is also the number
    // returned.
    s1 = state[0];
    *p0 = twist(*pm, s0, s1);
    return temper(s1);
}

uint32_t nextrandom()
{
    if(--randomgen.left < 0) return reloadrandom();
    return temper(*randomgen.next++);
}
