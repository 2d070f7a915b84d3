// keyedtable: the string-keyed hash table (fixed power-of-two buckets, chained nodes from 64-node chunks).
// Keys are not copied: the caller keeps the key text alive as long as its entry.
// A table may instead be keyed by byte ranges of one buffer the caller owns (offset and length in the
// node, compared byte by byte, empty ranges allowed); the buffer is passed to every call, since it may
// move between calls. One table uses one key form only.
#pragma once
#include <cstring>

// h = 5381, then h = h*33 XOR c for each key byte taken as a signed 8-bit value
inline unsigned int hashkeystep(unsigned int h, signed char c) { return (h * 33) ^ (unsigned int)(int)c; }
inline unsigned int hashkeytext(const char *key)
{
    unsigned int h = 5381;
    for(const signed char *p = (const signed char *)key; *p; p++) h = hashkeystep(h, *p);
    return h;
}
inline unsigned int hashkeybytes(const unsigned char *bytes, int length)
{
    unsigned int h = 5381;
    for(int i = 0; i < length; i++) h = hashkeystep(h, (signed char)bytes[i]);
    return h;
}

template <class T> struct keyedtable
{
    struct node
    {
        T value;
        const char *key;
        node *next;
        int keyoffset, keylength;
    };
    enum
    {
        chunknodes = 64
    };
    struct chunk
    {
        node nodes[chunknodes];
        chunk *prev;
    };

    int bucketcount;
    int entrycount = 0;
    node **buckets;
    node *walkcursor = nullptr;
    chunk *chunks = nullptr;
    node *freenodes = nullptr;

    explicit keyedtable(int buckets_ = 1024) : bucketcount(buckets_)
    {
        buckets = new node *[bucketcount];
        memset(buckets, 0, sizeof(node *) * bucketcount);
    }
    ~keyedtable()
    {
        clear();
        delete[] buckets;
    }
    keyedtable(const keyedtable &) = delete;
    keyedtable &operator=(const keyedtable &) = delete;

    node *findnode(const char *key) const
    {
        for(node *n = buckets[hashkeytext(key) & (bucketcount - 1)]; n; n = n->next)
            if(!strcmp(n->key, key)) return n;
        return nullptr;
    }
    // looks key up; with a value, assigns it over the stored one or stores a new entry
    T *findorstore(const char *key, const T *value)
    {
        unsigned int b = hashkeytext(key) & (bucketcount - 1);
        for(node *n = buckets[b]; n; n = n->next)
            if(!strcmp(n->key, key))
            {
                if(value) n->value = *value;
                return &n->value;
            }
        if(!value) return nullptr;
        if(!freenodes) addchunk();
        node *n = freenodes;
        freenodes = n->next;
        entrycount++;
        n->key = key;
        n->next = buckets[b];
        buckets[b] = n;
        n->value = *value;
        return &n->value;
    }
    T *find(const char *key) const
    {
        node *n = findnode(key);
        return n ? &n->value : nullptr;
    }
    T *store(const char *key, const T &value) { return findorstore(key, &value); }
    // takes an entry out; its node returns to the free list
    bool remove(const char *key)
    {
        node **p = &buckets[hashkeytext(key) & (bucketcount - 1)];
        for(; *p; p = &(*p)->next)
            if(!strcmp((*p)->key, key))
            {
                node *n = *p;
                *p = n->next;
                n->value = T();
                n->key = nullptr;
                n->next = freenodes;
                freenodes = n;
                entrycount--;
                return true;
            }
        return false;
    }
    int numentries() const { return entrycount; }

    // byte-range keys: the entry whose key equals the length bytes at offset in base
    T *findrange(const unsigned char *base, int offset, int length) const
    {
        const unsigned char *key = base + offset;
        for(node *n = buckets[hashkeybytes(key, length) & (bucketcount - 1)]; n; n = n->next)
            if(n->keylength == length && (!length || !memcmp(base + n->keyoffset, key, length))) return &n->value;
        return nullptr;
    }
    // stores a new entry for the range at the head of its bucket (no lookup: call findrange first)
    T *storerange(const unsigned char *base, int offset, int length, const T &value)
    {
        unsigned int b = hashkeybytes(base + offset, length) & (bucketcount - 1);
        if(!freenodes) addchunk();
        node *n = freenodes;
        freenodes = n->next;
        entrycount++;
        n->key = nullptr;
        n->keyoffset = offset;
        n->keylength = length;
        n->next = buckets[b];
        buckets[b] = n;
        n->value = value;
        return &n->value;
    }

    // visits buckets 0..bucketcount-1, each chain from its head; f(key, value) may change the value only
    template <class F> void walk(F f)
    {
        for(int b = 0; b < bucketcount; b++)
            for(walkcursor = buckets[b]; walkcursor; walkcursor = walkcursor->next) f(walkcursor->key, walkcursor->value);
        walkcursor = nullptr;
    }

    // drops every entry and releases the node chunks
    void clear()
    {
        memset(buckets, 0, sizeof(node *) * bucketcount);
        entrycount = 0;
        freenodes = nullptr;
        while(chunks)
        {
            chunk *c = chunks;
            chunks = c->prev;
            delete c;
        }
    }

private:
    void addchunk()
    {
        chunk *c = new chunk(); // values start default-constructed (plain records zeroed)
        c->prev = chunks;
        chunks = c;
        for(int i = chunknodes - 1; i >= 0; i--)
        {
            c->nodes[i].next = freenodes;
            freenodes = &c->nodes[i];
        }
    }
};
