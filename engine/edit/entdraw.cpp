// The entity editor's drawing in the edit cursor's pass: the boxes of the selected and hovered entities,
// the hovered face, the stretched shadow boxes while moving, and each entity's extent (light radius,
// sound radius, envmap sphere, spotlight cone, map-model and spawn direction arrows).
#include <cmath>
#include "engine/core/gamemodule.h"
#include "engine/edit/editcursor.h"
#include "engine/edit/entdraw.h"
#include "engine/edit/entedit.h"
#include "engine/render/envmapmath.h"
#include "engine/render/glheaders.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"

namespace
{
void colour(int r, int g, int b) { glColor3ub(GLubyte(r), GLubyte(g), GLubyte(b)); }

void boxof(const worldentity &e)
{
    fvec3 o, s;
    entityboxof(e, o, s);
    for(int i = 0; i < 6; i++) drawboxface(i, o, s);
}

// An index below zero or past the end gives null, so hoveredent can be passed as it is when it is
// -1; a slot in the list may also be null.
worldentity *entityat(int index)
{
    growarray<worldentity *> &ents = entitylist();
    return index >= 0 && index < ents.count ? ents[index] : nullptr;
}

// trigger kinds of map models whose ring is the wide one
bool widering(int kind) { return kind == 9 || kind == 10 || kind == 11 || kind == 14; }

// A vector at right angles to d, found by swapping its largest component with the next one and
// negating one of them, so the two products in the dot product cancel. Starting from the largest
// component keeps the result from being zero for a non-zero d. For d = (0, 0, 1), i is 2 and the
// result is (-1, 0, 0). A zero d has no such vector, so callers rule it out first.
fvec3 orthogonal(const fvec3 &d)
{
    int i = fabsf(d.x) > fabsf(d.y) && fabsf(d.x) > fabsf(d.z) ? 0 : fabsf(d.x) <= fabsf(d.y) && fabsf(d.y) > fabsf(d.z) ? 1 : 2;
    fvec3 o;
    o[i] = d[(i + 1) % 3];
    o[(i + 1) % 3] = -d[i];
    o[(i + 2) % 3] = 0;
    return o.normalize();
}

// v turned by angle about the unit axis
fvec3 turned(const fvec3 &v, const fvec3 &axis, float angle)
{
    float c = cosf(angle), s = sinf(angle);
    fvec3 cross(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x);
    float dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    return v * c + cross * s + axis * (dot * (1 - c));
}

// A ring of 16 segments in the plane of the axes a and b (0 is x, 1 is y, 2 is z).
void circle(const fvec3 &centre, float radius, int a, int b)
{
    glBegin(GL_LINE_LOOP);
    for(int i = 0; i < 16; i++)
    {
        float t = i * 2 * float(M_PI) / 16;
        fvec3 p = centre;
        p[a] += cosf(t) * radius;
        p[b] += sinf(t) * radius;
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

void line(const fvec3 &a, const fvec3 &b)
{
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glEnd();
}
} // namespace

// The switch only gathers numbers: radius, ring, angle, dir and colour. The passes below then
// choose the shape from them: a zero dir gives three circles, a dir with an angle on an attached
// entity gives a cone, and any other dir gives an arrow.
void drawentextent(worldentity &e)
{
    if(!showentradius) return;
    float radius = 0, ring = 0, angle = 0;
    fvec3 dir, col(0, 1, 1);
    switch(e.type)
    {
        case entlight:
            radius = e.attrib1;
            col = fvec3(e.attrib2 / 255.0f, e.attrib3 / 255.0f, e.attrib4 / 255.0f);
            break;
        case entmapmodel:
        case entplayerstart:
            radius = 4;
            dirfromangles(float(e.attrib1), 0, 1, 0, dir);
            // Only the low four bits of attrib3 are the trigger kind: 25 & 15 is 9, which gets the
            // ring of radius 20.
            if(e.type == entmapmodel && e.attrib3) ring = widering(e.attrib3 & 15) ? 20 : 12;
            break;
        case entenvmap:
            // the renderer's radius for 0; a negative one shows nothing
            radius = e.attrib1 ? float(e.attrib1 < 0 ? 0 : e.attrib1 > 10000 ? 10000 : e.attrib1) : float(envmapradius);
            break;
        case entsound: radius = e.attrib2; break;
        case entspotlight:
            // A spotlight with no attached light keeps radius 0 and so draws nothing.
            if(e.attached)
            {
                fvec3 to = e.position - e.attached->position;
                float dist = to.magnitude();
                // An attached light whose own radius is 0 gives no length for the cone, so twice
                // the distance between the two is used: 50 apart draws a cone 100 long.
                radius = e.attached->attrib1 ? e.attached->attrib1 : 2 * dist;
                if(dist > 0) dir = to * (1 / dist);
                angle = float(e.attrib1 < 1 ? 1 : e.attrib1 > 90 ? 90 : e.attrib1);
            }
            break;
        default:
            if(e.type >= entgamefirst && activeclientents) activeclientents->entityextent(&e, radius, angle, dir);
            break;
    }
    // Leaving here, before any GL state is touched, means there is nothing to restore. It also
    // skips the link line and the ring.
    if(radius <= 0) return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The first pass draws in dark grey what lies behind the scene's geometry, the second draws in
    // full colour what lies in front, so an extent can still be followed through walls.
    for(int pass = 0; pass < 2; pass++)
    {
        if(pass == 0)
        {
            glDepthFunc(GL_GREATER);
            glColor3f(0.25f, 0.25f, 0.25f);
        }
        else
        {
            glDepthFunc(GL_LESS);
            glColor3f(col.x, col.y, col.z);
        }
        const fvec3 &p = e.position;
        if(e.attached) line(p, e.attached->position);
        if(ring > 0) circle(p, ring, 0, 1);
        if(dir.iszero())
        {
            circle(p, radius, 0, 1);
            circle(p, radius, 0, 2);
            circle(p, radius, 1, 2);
            continue;
        }
        if(angle != 0 && e.attached)
        {
            fvec3 apex = e.attached->position;
            float a = angle * float(M_PI) / 180;
            // The angle lies between the axis and the cone's side. Cosine and sine place each rim
            // point exactly radius away from the apex: at 60 degrees and radius 100 the rim's
            // centre is 50 along the axis and the rim is about 86.6 wide on each side.
            fvec3 base = apex + dir * (cosf(a) * radius), spoke = orthogonal(dir) * (sinf(a) * radius);
            fvec3 rim[8];
            for(int i = 0; i < 8; i++) rim[i] = base + turned(spoke, dir, i * 2 * float(M_PI) / 8);
            for(int i = 0; i < 8; i++) line(apex, rim[i]);
            glBegin(GL_LINE_LOOP);
            for(int i = 0; i < 8; i++) glVertex3f(rim[i].x, rim[i].y, rim[i].z);
            glEnd();
            continue;
        }
        fvec3 tip = p + dir * radius;
        line(p, tip);
        // The arrow head is an eighth of the length but at most 0.5: length 2 gives 0.25, length 4
        // and above give 0.5.
        float h = radius / 8 < 0.5f ? radius / 8 : 0.5f;
        fvec3 back = p + dir * (radius - h), spoke = orthogonal(dir) * h;
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(tip.x, tip.y, tip.z);
        // Five rim points for four corners: i % 4 brings the last one back to the first, which
        // closes the pyramid.
        for(int i = 0; i <= 4; i++)
        {
            fvec3 q = back + turned(spoke, dir, (i % 4) * float(M_PI) / 2);
            glVertex3f(q.x, q.y, q.z);
        }
        glEnd();
    }
    // Puts back the depth test and line mode that the caller's later box drawing relies on.
    glDepthFunc(GL_LESS);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void drawentselection(bool moving)
{
    if(!ineditmode || !entediting) return;
    colour(0, 40, 0);
    for(int i = 0; i < entselection.count; i++)
    {
        focusedent = entselection[i];
        if(worldentity *e = entityat(focusedent)) boxof(*e);
    }
    worldentity *hovered = entityat(hoveredent);
    if(hovered)
    {
        focusedent = hoveredent;
        boxof(*hovered);
        fvec3 o, s;
        entityboxof(*hovered, o, s);
        if(moving && entmovingshadow == 1)
        {
            // Each shadow is the hovered box stretched along one axis over the whole world, which
            // shows where the entity lines up with distant geometry.
            colour(20, 20, 20);
            for(int a = 0; a < 3; a++)
            {
                fvec3 so = o, ss = s;
                so[a] = 0;
                ss[a] = float(worldspan);
                for(int i = 0; i < 6; i++) drawboxface(i, so, ss);
            }
        }
        if(hoverface >= 0)
        {
            colour(150, 0, 0);
            glLineWidth(5);
            drawboxface(hoverface, o, s);
            glLineWidth(1);
        }
    }
    // The extents wait until the boxes are done because they set their own colours, which would
    // otherwise tint the boxes that follow.
    for(int i = 0; i < entselection.count; i++)
    {
        focusedent = entselection[i];
        if(worldentity *e = entityat(focusedent)) drawentextent(*e);
    }
    if(hovered)
    {
        focusedent = hoveredent;
        drawentextent(*hovered);
    }
}
