// growarray: the growable list of plain records used for nearly every list.
// Elements move by byte copy, so element types must be relocatable plain records.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

template <class T> struct growarray
{
    T *items = nullptr;
    int capacity = 0;
    int count = 0;

    growarray() {}
    growarray(const growarray &o) { assign(o); }
    growarray &operator=(const growarray &o)
    {
        if(this != &o) assign(o);
        return *this;
    }
    ~growarray() { release(); }

    // makes room for one more element: 8 for an empty array, else doubling; never beyond INT_MAX
    bool growone()
    {
        if(count < capacity) return true;
        if(count == INT_MAX) return false;
        int newcap = capacity ? capacity : 8;
        while(newcap < count + 1) newcap = newcap > INT_MAX / 2 ? INT_MAX : newcap * 2;
        rebuffer(newcap);
        return true;
    }
    // makes room for a total of n elements: max(8, n) for an empty buffer, else doubling
    void growto(int n)
    {
        if(n <= capacity) return;
        int newcap;
        if(!capacity) newcap = n > 8 ? n : 8;
        else
        {
            newcap = capacity;
            while(newcap < n) newcap = newcap > INT_MAX / 2 ? INT_MAX : newcap * 2;
        }
        rebuffer(newcap);
    }

    // copies the element to the end; returns the new element (the last one when the array is full)
    T &append(const T &e)
    {
        T tmp = e; // e may live inside the buffer that growone moves
        if(!growone()) return items[count - 1];
        new(&items[count]) T(tmp);
        return items[count++];
    }
    // a new default-valued element at the end
    T &add() { return append(T()); }
    // appends n elements copied from data
    void appendrange(const T *data, int n)
    {
        if(n <= 0) return;
        // a range taken from this array itself must be found again in the new buffer
        bool own = items && data >= items && data < items + count;
        ptrdiff_t at = own ? data - items : 0;
        growto(count + n);
        if(own) data = items + at;
        memcpy((void *)(items + count), (const void *)data, sizeof(T) * n);
        count += n;
    }
    // n default-valued elements at the end; returns the first
    T *extend(int n)
    {
        growto(count + n);
        for(int i = 0; i < n; i++) new(&items[count + i]) T();
        T *first = items + count;
        count += n;
        return first;
    }
    void insert(int at, const T &e)
    {
        T tmp = e;
        append(tmp);
        for(int i = count - 1; i > at; i--) items[i] = items[i - 1];
        items[at] = tmp;
    }
    T remove(int i)
    {
        T e = items[i];
        for(int j = i; j < count - 1; j++) items[j] = items[j + 1];
        count--;
        return e;
    }
    // removes element i by moving the last one into its place
    T removeunordered(int i)
    {
        T e = items[i];
        items[i] = items[count - 1];
        count--;
        return e;
    }
    T pop() { return items[--count]; }
    T &last() { return items[count - 1]; }
    const T &last() const { return items[count - 1]; }
    // shortens the list; elements are not destroyed one by one, the buffer stays
    void setcount(int n)
    {
        if(n < count) count = n < 0 ? 0 : n;
    }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    int length() const { return count; }
    bool inrange(int i) const { return i >= 0 && i < count; }
    int find(const T &e) const
    {
        for(int i = 0; i < count; i++)
            if(items[i] == e) return i;
        return -1;
    }
    T &operator[](int i) { return items[i]; }
    const T &operator[](int i) const { return items[i]; }
    T *begin() { return items; }
    T *end() { return items + count; }
    const T *begin() const { return items; }
    const T *end() const { return items + count; }

    // releases the buffer
    void release()
    {
        count = 0;
        capacity = 0;
        free(items);
        items = nullptr;
    }
    // releases every element as an owned new[] text or new'd record, then empties the list
    void deletearrays()
    {
        for(int i = 0; i < count; i++) delete[] items[i];
        count = 0;
    }
    void deleteobjects()
    {
        for(int i = 0; i < count; i++) delete items[i];
        count = 0;
    }

private:
    void rebuffer(int newcap)
    {
        T *nb = (T *)malloc(sizeof(T) * (size_t)newcap);
        if(items && count > 0) memcpy((void *)nb, (const void *)items, sizeof(T) * (size_t)count);
        free(items);
        items = nb;
        capacity = newcap;
    }
    void assign(const growarray &o)
    {
        count = 0;
        growto(o.count);
        for(int i = 0; i < o.count; i++) new(&items[i]) T(o.items[i]);
        count = o.count;
    }
};
