// Quaternions and dual quaternions of skeletal animation: a rigid transform with rotation q and
// translation t is the dual quaternion (q, 1/2 (t, 0) q); a·b applies b first. A dual quaternion and
// its negation are one transform.
#pragma once
#include <cmath>
#include "common/geom.h"
#include "engine/model/modelmath.h"

struct fquat
{
    float x = 0, y = 0, z = 0, w = 1;

    fquat() {}
    fquat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Hamilton product
    fquat operator*(const fquat &b) const
    {
        return fquat(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                     w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
    }
    fquat operator*(float k) const { return fquat(x * k, y * k, z * k, w * k); }
    fquat operator+(const fquat &b) const { return fquat(x + b.x, y + b.y, z + b.z, w + b.w); }
    fquat conj() const { return fquat(-x, -y, -z, w); }
    float dot(const fquat &b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    float squaredlen() const { return dot(*this); }
    fvec3 vec() const { return fvec3(x, y, z); }
    // p turned by this unit quaternion: p + 2 (w (v x p) + v x (v x p))
    fvec3 rotate(const fvec3 &p) const
    {
        fvec3 v = vec(), c = v.cross(p);
        return p + (c * w + v.cross(c)) * 2;
    }
    // the unit quaternion whose x, y, z are given: w is minus the rest of the length (0 past it)
    static fquat completed(float x, float y, float z)
    {
        float r = 1 - x * x - y * y - z * z;
        return fquat(x, y, z, r < 0 ? 0 : -sqrtf(r));
    }
};

struct fdualquat
{
    fquat real, dual = fquat(0, 0, 0, 0);

    fdualquat() {}
    fdualquat(const fquat &r, const fquat &d) : real(r), dual(d) {}
    // rotation q, then translation t
    fdualquat(const fquat &q, const fvec3 &t) : real(q), dual(fquat(t.x, t.y, t.z, 0) * q * 0.5f) {}

    fdualquat operator*(const fdualquat &b) const { return fdualquat(real * b.real, real * b.dual + dual * b.real); }
    fdualquat operator*(float k) const { return fdualquat(real * k, dual * k); }
    fdualquat operator+(const fdualquat &b) const { return fdualquat(real + b.real, dual + b.dual); }
    fdualquat operator-() const { return *this * -1.0f; }
    // all eight components divided by the real part's length
    void normalize()
    {
        float n = sqrtf(real.squaredlen());
        if(n > 0) *this = *this * (1 / n);
    }
    // translation moved by t (the dual part gains 1/2 (t, 0) real)
    void translate(const fvec3 &t) { dual = dual + fquat(t.x, t.y, t.z, 0) * real * 0.5f; }
    // the inverse: the zero dual quaternion when the real part is zero
    fdualquat inverse() const
    {
        float n = real.squaredlen();
        if(n <= 0) return fdualquat(fquat(0, 0, 0, 0), fquat(0, 0, 0, 0));
        float rd = real.dot(dual);
        return fdualquat(real.conj() * (1 / n), dual.conj() * (1 / n) + real.conj() * (-2 * rd / (n * n)));
    }
    fvec3 translation() const { return (dual * real.conj() * 2).vec(); }
    // a point moved by this unit dual quaternion
    fvec3 transform(const fvec3 &p) const
    {
        fvec3 q = real.vec(), d = dual.vec();
        return real.rotate(p) + (d * real.w - q * dual.w + q.cross(d)) * 2;
    }
    fvec3 transformnormal(const fvec3 &n) const { return real.rotate(n); }
    // the matrix of the transform, every element divided by the squared length of the real part
    fmatrix3x4 tomatrix() const
    {
        float n = real.squaredlen(), k = n > 0 ? 1 / n : 0;
        float x = real.x, y = real.y, z = real.z, w = real.w;
        fvec3 t = (dual * real.conj() * 2).vec();
        fmatrix3x4 m;
        float r[3][4] = {
            { x * x + w * w - y * y - z * z, 2 * (x * y - z * w), 2 * (x * z + y * w), t.x },
            { 2 * (x * y + z * w), y * y + w * w - x * x - z * z, 2 * (y * z - x * w), t.y },
            { 2 * (x * z - y * w), 2 * (y * z + x * w), w * w + z * z - x * x - y * y, t.z },
        };
        for(int i = 0; i < 3; i++)
            for(int j = 0; j < 4; j++) m.row[i][j] = r[i][j] * k;
        return m;
    }
};

// the matrix scaled and summed element by element (blending)
inline void addscaledmatrix(fmatrix3x4 &to, const fmatrix3x4 &m, float k)
{
    for(int i = 0; i < 3; i++)
        for(int j = 0; j < 4; j++) to.row[i][j] += m.row[i][j] * k;
}
inline fmatrix3x4 zeromatrix()
{
    fmatrix3x4 m;
    for(int i = 0; i < 3; i++)
        for(int j = 0; j < 4; j++) m.row[i][j] = 0;
    return m;
}
// the 3x3 part applied to a direction
inline fvec3 rotatebymatrix(const fmatrix3x4 &m, const fvec3 &v)
{
    return fvec3(m.row[0][0] * v.x + m.row[0][1] * v.y + m.row[0][2] * v.z,
                 m.row[1][0] * v.x + m.row[1][1] * v.y + m.row[1][2] * v.z,
                 m.row[2][0] * v.x + m.row[2][1] * v.y + m.row[2][2] * v.z);
}
// a matrix written as GL's column-major 4x4 with the row 0 0 0 1
inline void matrixtogl(const fmatrix3x4 &m, float out[16])
{
    for(int c = 0; c < 4; c++)
    {
        for(int r = 0; r < 3; r++) out[c * 4 + r] = m.row[r][c];
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}
