// The 3x4 transform of model space: three rows of four floats, a 3x3 rotation with the translation
// in the fourth column (the row 0 0 0 1 is implied).
#pragma once
#include "common/geom.h"

struct fmatrix3x4
{
    float row[3][4];

    fmatrix3x4() { identity(); }
    void identity()
    {
        for(int i = 0; i < 3; i++)
            for(int j = 0; j < 4; j++) row[i][j] = i == j ? 1.0f : 0.0f;
    }
    // (row_i . (p, 1)) for each row
    fvec3 transform(const fvec3 &p) const
    {
        return fvec3(row[0][0] * p.x + row[0][1] * p.y + row[0][2] * p.z + row[0][3],
                     row[1][0] * p.x + row[1][1] * p.y + row[1][2] * p.z + row[1][3],
                     row[2][0] * p.x + row[2][1] * p.y + row[2][2] * p.z + row[2][3]);
    }
    // this x other as 4x4 matrices with the implied last row
    fmatrix3x4 operator*(const fmatrix3x4 &o) const
    {
        fmatrix3x4 r;
        for(int i = 0; i < 3; i++)
            for(int j = 0; j < 4; j++)
                r.row[i][j] =
                    row[i][0] * o.row[0][j] + row[i][1] * o.row[1][j] + row[i][2] * o.row[2][j] + (j == 3 ? row[i][3] : 0.0f);
        return r;
    }
    // the right-handed rotation by angle degrees about a unit axis, no translation
    static fmatrix3x4 rotation(float degrees, const fvec3 &axis)
    {
        float a = degrees * 0.017453292519943295f, c = cosf(a), s = sinf(a), t = 1 - c;
        fmatrix3x4 r;
        const fvec3 &u = axis;
        r.row[0][0] = t * u.x * u.x + c;
        r.row[0][1] = t * u.x * u.y - s * u.z;
        r.row[0][2] = t * u.x * u.z + s * u.y;
        r.row[1][0] = t * u.x * u.y + s * u.z;
        r.row[1][1] = t * u.y * u.y + c;
        r.row[1][2] = t * u.y * u.z - s * u.x;
        r.row[2][0] = t * u.x * u.z - s * u.y;
        r.row[2][1] = t * u.y * u.z + s * u.x;
        r.row[2][2] = t * u.z * u.z + c;
        return r;
    }
};
