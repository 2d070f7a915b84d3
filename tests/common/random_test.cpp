#include <gtest/gtest.h>
#include <ctime>
#include <random>
#include <sstream>
#include "common/random.h"

namespace
{

// the library's own MT19937 started from the 69069-seeded state: an independent implementation
std::mt19937 referencegenerator(uint32_t seed)
{
    std::stringstream words;
    uint32_t x = seed | 1U;
    for(int i = 0; i < 624; i++)
    {
        words << x << ' ';
        x *= 69069U;
    }
    words << 624; // position past the end: the next draw regenerates the state
    std::mt19937 gen;
    words >> gen;
    return gen;
}

TEST(random, matchesreferencesequence)
{
    for(uint32_t seed : { 1u, 4357u, 0xDEADBEEFu, 0xFFFFFFFFu })
    {
        std::mt19937 ref = referencegenerator(seed);
        seedrandom(seed);
        // three reloads' worth, so the wrap-around of the state is covered
        for(int i = 0; i < 3 * 624 + 5; i++) ASSERT_EQ(nextrandom(), ref()) << "seed " << seed << " draw " << i;
    }
}

TEST(random, seedisforcedodd)
{
    uint32_t a[50], b[50];
    seedrandom(0);
    for(auto &v : a) v = nextrandom();
    seedrandom(1);
    for(auto &v : b) v = nextrandom();
    for(int i = 0; i < 50; i++) EXPECT_EQ(a[i], b[i]);
    seedrandom(2);
    EXPECT_NE(nextrandom(), a[0]);
}

TEST(random, firstuseseedsfromcalendarsecond)
{
    for(int attempt = 0; attempt < 5; attempt++)
    {
        randomgen.left = -1; // as before first use
        time_t before = time(nullptr);
        uint32_t first = nextrandom(), second = nextrandom();
        time_t after = time(nullptr);
        if(before != after) continue; // crossed a second: try again
        seedrandom((uint32_t)before);
        EXPECT_EQ(nextrandom(), first);
        EXPECT_EQ(nextrandom(), second);
        return;
    }
    FAIL() << "the clock kept crossing seconds";
}

TEST(random, reseedrestarts)
{
    seedrandom(77);
    uint32_t a = nextrandom();
    for(int i = 0; i < 1000; i++) nextrandom();
    seedrandom(77);
    EXPECT_EQ(nextrandom(), a);
    EXPECT_EQ(randomgen.left, 623);
}

} // namespace
