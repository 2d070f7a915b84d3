// keyedtable: the string-keyed hash table (fixed power-of-two buckets, chained nodes from 64-node chunks).
// Keys are not copied: the caller keeps the key text alive as long as its entry.
#pragma once
#include <cstring>

// h = 5381, then h = h*33 XOR c for each key byte taken as a signed 8-bit value
inline unsigned int hashkeytext(const char *key)
{
    unsigned int h = 5381;
    for(const signed char *p = (const signed char *)key; *p; p++) h = (h * 33) ^ (unsigned int)(int)*p;
    return h;
}

template<class T> struct keyedtable
{
    struct node { T value; const char *key; node *next; };
    enum { chunknodes = 64 };
    struct chunk { node nodes[chunknodes]; chunk *prev; };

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
    ~keyedtable() { clear(); delete[] buckets; }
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
            if(!strcmp(n->key, key)) { if(value) n->value = *value; return &n->value; }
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
    T *find(const char *key) const { node *n = findnode(key); return n ? &n->value : nullptr; }
    T *store(const char *key, const T &value) { return findorstore(key, &value); }
    // takes an entry out; its node returns to the free list
    bool remove(const char *key)
    {
        node **p = &buckets[hashkeytext(key) & (bucketcount - 1)];
        for(; *p; p = &(*p)->next) if(!strcmp((*p)->key, key))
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

    // visits buckets 0..bucketcount-1, each chain from its head; f(key, value) may change the value only
    template<class F> void walk(F f)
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
        while(chunks) { chunk *c = chunks; chunks = c->prev; delete c; }
    }

private:
    void addchunk()
    {
        chunk *c = new chunk(); // values start default-constructed (plain records zeroed)
        c->prev = chunks;
        chunks = c;
        for(int i = chunknodes - 1; i >= 0; i--) { c->nodes[i].next = freenodes; freenodes = &c->nodes[i]; }
    }
};
