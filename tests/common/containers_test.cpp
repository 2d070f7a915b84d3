/*
 * Checks the text buffer, the growing array and the table keyed by text, looking at their public
 * fields as well as their results. Capacities, chunk links and free nodes are compared with exact
 * numbers, so a change of growth or storage policy fails here even when the contents stay right.
 * Each test builds its own containers and depends on no other.
 */
#include <gtest/gtest.h>
#include <string>
#include "common/fixedstring.h"
#include "common/growarray.h"
#include "common/keyedtable.h"

namespace
{

TEST(fixedstring, copycutsat259)
{
    std::string t300(300, 'x');
    fixedstring s(t300.c_str());
    // The buffer has 260 characters, and the last is kept for the terminator.
    EXPECT_EQ(s.length(), 259);
    EXPECT_EQ(s[259], '\0');
    // appending to a full buffer changes nothing
    s.append("more");
    EXPECT_EQ(s.length(), 259);
    EXPECT_EQ(std::string(s.text), std::string(259, 'x'));

    fixedstring a("abc");
    a.append("def");
    EXPECT_STREQ(a, "abcdef");
    // 257 characters leave room for two more, so of the three z only those at 257 and 258 go in.
    fixedstring near(std::string(257, 'y').c_str());
    near.append("zzz");
    EXPECT_EQ(near.length(), 259);
    EXPECT_EQ(near[258], 'z');

    char small[4];
    // The size counts the terminator: 4 leaves three characters.
    copytext(small, "abcdef", sizeof(small));
    EXPECT_STREQ(small, "abc");
}

TEST(fixedstring, formatcuts)
{
    fixedstring s;
    EXPECT_EQ(fixedformat(s, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(s, "12-ab");
    std::string t300(300, 'q');
    // A cut text is reported by a negative result, yet the buffer still holds the first 259
    // characters, terminated. A text of exactly 259 is not a cut; 260 is the first length that is.
    EXPECT_LT(fixedformat(s, "%s", t300.c_str()), 0);
    EXPECT_EQ(std::string(s.text), std::string(259, 'q'));
    std::string t259(259, 'r');
    EXPECT_EQ(fixedformat(s, "%s", t259.c_str()), 259);
    std::string t260(260, 'r');
    EXPECT_LT(fixedformat(s, "%s", t260.c_str()), 0);
    EXPECT_EQ(s.length(), 259);
}

TEST(texts, duplicateandreplace)
{
    char *d = duplicatetext("hello");
    EXPECT_STREQ(d, "hello");
    char *w = duplicatetext("word list", 4);
    EXPECT_STREQ(w, "word");
    // The returned pointer takes the place of the old one in d, and the delete[] below releases
    // only that.
    d = replacetext(d, "bye");
    EXPECT_STREQ(d, "bye");
    char *n = replacetext(nullptr, "new");
    EXPECT_STREQ(n, "new");
    delete[] d;
    delete[] w;
    delete[] n;
}

TEST(growarray, growth)
{
    growarray<int> a;
    EXPECT_EQ(a.items, nullptr);
    a.append(1);
    // The first append allocates 8 places at once; the ninth element doubles them to 16.
    EXPECT_EQ(a.capacity, 8);
    for(int i = 2; i <= 8; i++) a.append(i);
    EXPECT_EQ(a.capacity, 8);
    a.append(9);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 9);
    for(int i = 0; i < 9; i++) EXPECT_EQ(a[i], i + 1);
    // emptying keeps the buffer
    int *buf = a.items;
    a.setcount(0);
    EXPECT_EQ(a.items, buf);
    EXPECT_EQ(a.capacity, 16);
    a.release();
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.capacity, 0);
}

TEST(growarray, appendrange)
{
    growarray<unsigned char> b;
    unsigned char bytes[32];
    for(int i = 0; i < 32; i++) bytes[i] = (unsigned char)i;
    // A first range larger than 8 gets exactly its own size, and the next append doubles that from
    // 20 to 40.
    b.appendrange(bytes, 20);
    EXPECT_EQ(b.capacity, 20);
    EXPECT_EQ(b.count, 20);
    b.append(99);
    EXPECT_EQ(b.capacity, 40);
    EXPECT_EQ(b[19], 19);
    EXPECT_EQ(b[20], 99);

    growarray<unsigned char> small;
    small.appendrange(bytes, 3);
    EXPECT_EQ(small.capacity, 8);
    // 3 + 30 = 33 elements are needed, so 8 doubles through 16 and 32 to 64 in one call.
    small.appendrange(bytes, 30);
    EXPECT_EQ(small.capacity, 64);
    EXPECT_EQ(small.count, 33);
}

TEST(growarray, selfreferencesurvivesgrowth)
{
    growarray<int> a;
    for(int i = 0; i < 8; i++) a.append(i * 10);
    a.append(a[3]); // the argument lives in the buffer that is moved
    EXPECT_EQ(a[8], 30);
    for(int i = 9; i < 16; i++) a.append(i);
    // The array is full again at 16, so this insert both moves the buffer and shifts the elements,
    // including the one the argument refers to. The 30 at index 8 must arrive at 0 and also turn
    // up at 9.
    a.insert(0, a[8]);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a[0], 30);
    EXPECT_EQ(a[9], 30);
    EXPECT_EQ(a.count, 17);

    growarray<unsigned char> b;
    unsigned char bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    b.appendrange(bytes, 8);
    b.appendrange(b.items, 8); // doubles the buffer while reading from it
    EXPECT_EQ(b.count, 16);
    for(int i = 0; i < 16; i++) EXPECT_EQ(b[i], i % 8 + 1);
}

TEST(growarray, assignmentcopieslistbylist)
{
    growarray<int> a, b;
    for(int i = 0; i < 20; i++) a.append(i);
    b.append(7);
    // Assignment grows the buffer b already has, 8 from its one append, while the copy constructor
    // below allocates just the 20 elements it needs.
    b = a;
    EXPECT_EQ(b.count, 20);
    EXPECT_EQ(b.capacity, 32); // 8 doubled until it holds 20
    EXPECT_NE(b.items, a.items);
    EXPECT_EQ(b[19], 19);
    growarray<int> c(a);
    EXPECT_EQ(c.capacity, 20);
    EXPECT_EQ(c[5], 5);
}

TEST(growarray, removeandinsert)
{
    growarray<int> a;
    for(int i = 0; i < 5; i++) a.append(i);
    // remove closes the gap in order, giving 0 2 3 4. removeunordered then fills the hole with the
    // last element, giving 4 2 3, and the insert at 1 makes it 4 9 2 3.
    EXPECT_EQ(a.remove(1), 1);
    EXPECT_EQ(a.removeunordered(0), 0);
    EXPECT_EQ(a[0], 4);
    a.insert(1, 9);
    EXPECT_EQ(a.count, 4);
    int want[] = { 4, 9, 2, 3 };
    for(int i = 0; i < 4; i++) EXPECT_EQ(a[i], want[i]);
    EXPECT_EQ(a.find(3), 3);
    EXPECT_EQ(a.find(42), -1);
}

TEST(keyedtable, hash)
{
    // The hash starts at 5381, and each byte multiplies it by 33 before being xored in.
    EXPECT_EQ(hashkeytext(""), 5381u);
    EXPECT_EQ(hashkeytext("a"), (5381u * 33) ^ 'a');
    EXPECT_EQ(hashkeytext("ab"), (((5381u * 33) ^ 'a') * 33) ^ 'b');
    // bytes of 128 and above count as negative: 0xE9 contributes -23
    EXPECT_EQ(hashkeytext("\xE9"), (5381u * 33) ^ 0xFFFFFFE9u);
    EXPECT_NE(hashkeytext("\xE9"), (5381u * 33) ^ 0xE9u);
}

TEST(keyedtable, findorstore)
{
    keyedtable<int> t;
    EXPECT_EQ(t.bucketcount, 1024);
    // A null value makes this a plain lookup: a missing key is not added and no chunk is
    // allocated.
    EXPECT_EQ(t.findorstore("absent", nullptr), nullptr);
    EXPECT_EQ(t.entrycount, 0);
    EXPECT_EQ(t.chunks, nullptr);

    // Two arrays with equal text but different addresses, to tell comparison by text from
    // comparison by pointer.
    char key1[] = "name", key2[] = "name";
    int one = 1, two = 2;
    int *v = t.findorstore(key1, &one);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 1);
    int *again = t.findorstore(key2, &two);
    EXPECT_EQ(again, v);
    EXPECT_EQ(*v, 2);
    EXPECT_EQ(t.entrycount, 1);
    // the key pointer of the first store stays
    const char *storedkey = nullptr;
    t.walk([&](const char *k, int &) { storedkey = k; });
    EXPECT_EQ(storedkey, key1);
    EXPECT_EQ(t.findorstore("name", nullptr), v);
}

TEST(keyedtable, chunksandfreelist)
{
    keyedtable<int> t;
    // The table keeps the key pointer and not a copy of the text, so every entry needs a buffer of
    // its own that stays unchanged while the table uses it.
    static char keys[70][8];
    int *first = nullptr, *second = nullptr;
    for(int i = 0; i < 64; i++)
    {
        snprintf(keys[i], sizeof(keys[i]), "k%d", i);
        int *v = t.store(keys[i], i);
        if(i == 0) first = v;
        if(i == 1) second = v;
    }
    // nodes are taken in address order
    EXPECT_LT((char *)first, (char *)second);
    ASSERT_NE(t.chunks, nullptr);
    EXPECT_EQ(t.chunks->prev, nullptr);
    // A chunk holds 64 nodes, so after 64 entries none is left free.
    EXPECT_EQ(t.freenodes, nullptr);
    snprintf(keys[64], sizeof(keys[64]), "k64");
    t.store(keys[64], 64);
    ASSERT_NE(t.chunks->prev, nullptr); // the 65th entry took a second chunk
    EXPECT_EQ(t.chunks->prev->prev, nullptr);
    EXPECT_EQ(t.entrycount, 65);
    // Entries from both chunks must still be found with their values after the second was added.
    for(int i = 0; i <= 64; i++)
    {
        int *v = t.find(keys[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, i);
    }
}

TEST(keyedtable, walkvisitsbucketsthennewestfirst)
{
    // New entries go to the head of their chain, which is why a, b, c are walked as c, b, a. The
    // callback gets the value by reference, so the tenfold values stay in the table.
    keyedtable<int> t(1); // one bucket: a single chain
    t.store("a", 1);
    t.store("b", 2);
    t.store("c", 3);
    std::string order;
    t.walk(
        [&](const char *k, int &v)
        {
            order += k;
            v *= 10;
        });
    EXPECT_EQ(order, "cba");
    EXPECT_EQ(*t.find("b"), 20);
    EXPECT_EQ(t.walkcursor, nullptr);

    keyedtable<int> u(4);
    // with four buckets keys land by their hash's low bits
    const char *ks[] = { "w", "x", "y", "z" };
    for(const char *k : ks) u.store(k, 0);
    std::string seen;
    unsigned last = 0;
    u.walk(
        [&](const char *k, int &)
        {
            // With four buckets the low two bits of the hash choose the bucket; a walk in bucket
            // order never sees this number fall.
            unsigned b = hashkeytext(k) & 3;
            EXPECT_GE(b, last);
            last = b;
            seen += k;
        });
    EXPECT_EQ(seen.size(), 4u);
}

TEST(keyedtable, removereusesnode)
{
    keyedtable<int> t;
    t.store("a", 1);
    t.store("b", 2);
    EXPECT_TRUE(t.remove("a"));
    // Removing a key that is already gone reports false and leaves the count alone.
    EXPECT_FALSE(t.remove("a"));
    EXPECT_EQ(t.find("a"), nullptr);
    EXPECT_EQ(t.entrycount, 1);
    int *v = t.store("c", 3);
    EXPECT_EQ(*v, 3);
    EXPECT_EQ(*t.find("b"), 2);
}

} // namespace
