// fvec3 and the small geometric tests used by the editor, the GUI and the ray casts.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

// the bits of a float, for comparisons that tell every value apart (signed zeros and NaNs included)
inline uint32_t floatbits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// three floats for every position, direction, velocity and colour; world z points up
struct fvec3
{
    float x, y, z;

    fvec3() : x(0), y(0), z(0) {}
    fvec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float &operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const fvec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const fvec3 &o) const { return !(*this == o); }
    fvec3 operator+(const fvec3 &o) const { return fvec3(x + o.x, y + o.y, z + o.z); }
    fvec3 operator-(const fvec3 &o) const { return fvec3(x - o.x, y - o.y, z - o.z); }
    fvec3 operator*(float k) const { return fvec3(x * k, y * k, z * k); }
    fvec3 operator/(float k) const { return fvec3(x / k, y / k, z / k); }
    fvec3 operator-() const { return fvec3(-x, -y, -z); }
    fvec3 &operator+=(const fvec3 &o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    fvec3 &operator-=(const fvec3 &o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    fvec3 &operator*=(float k)
    {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }
    fvec3 &operator/=(float k)
    {
        x /= k;
        y /= k;
        z /= k;
        return *this;
    }

    float dot(const fvec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    fvec3 cross(const fvec3 &o) const { return fvec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return sqrtf(squaredlen()); }
    float dist(const fvec3 &o) const { return (*this - o).magnitude(); }
    // scales to unit length; a zero vector stays zero
    fvec3 &normalize()
    {
        float m = magnitude();
        if(m > 0) *this /= m;
        return *this;
    }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }
};

// what segmentcrossplane found
enum
{
    planeparallel = 0, // the segment runs parallel to the plane, off it
    planecontains = 1, // parallel, with its start in the plane
    planebefore = 2,   // the line meets the plane before the start
    planecrossed = 3,  // the segment crosses the plane (ends included)
    planebeyond = 4,   // the line meets the plane beyond the end
};
// segment start..end against the plane through point with normal; writes the line's hit point
// (not for the parallel results)
int segmentcrossplane(const fvec3 &start, const fvec3 &end, const fvec3 &point, const fvec3 &normal, fvec3 &hit);
// whether the line of the ray (unit direction) meets the sphere; adds the entry distance to dist
// (negative when the origin is past the entry)
bool raysphere(const fvec3 &centre, float radius, const fvec3 &origin, const fvec3 &dir, float &dist);
// the face of the box (corner, size) the ray hits first in x, y, z order: 0 -x, 1 +x, 2 -y, 3 +y,
// 4 -z, 5 +z; adds the hit distance to dist (a box behind the origin counts); face 5 and false on a miss
bool rayboxface(const fvec3 &corner, const fvec3 &size, const fvec3 &origin, const fvec3 &dir, float &dist, int &face);
