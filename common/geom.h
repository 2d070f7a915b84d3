// fvec3 and the small geometric tests used by the editor, the GUI and the ray casts.
#pragma once
#include <cmath>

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
    fvec3 &operator+=(const fvec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    fvec3 &operator-=(const fvec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    fvec3 &operator*=(float k) { x *= k; y *= k; z *= k; return *this; }
    fvec3 &operator/=(float k) { x /= k; y /= k; z /= k; return *this; }

    float dot(const fvec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    fvec3 cross(const fvec3 &o) const { return fvec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return sqrtf(squaredlen()); }
    float dist(const fvec3 &o) const { return (*this - o).magnitude(); }
    // scales to unit length; a zero vector stays zero
    fvec3 &normalize() { float m = magnitude(); if(m > 0) *this /= m; return *this; }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }
};
