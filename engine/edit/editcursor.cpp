/*
 * Turns the view ray into an edit position once per frame and draws the result. updateeditcursor
 * builds the ray from the player to the world target, then either moves the selection, drags
 * entities or picks a cell. Picking fills the shared cursor cell, corner, face and selection that
 * the edit commands act on later. Drawing comes last, so it shows the state chosen in the same
 * frame.
 */
#include "engine/edit/editcursor.h"
#include "engine/edit/selection.h"
#include "engine/edit/entdraw.h"
#include "engine/edit/entedit.h"
#include "engine/edit/heightmap.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/bodies.h"
#include "engine/world/raycast.h"
#include "engine/render/glheaders.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/worldpass.h"
#include "engine/render/framehooks.h"
#include "engine/core/ident.h"
#include <cmath>

namespace
{
// the distance at which the ray enters the box lo..hi and the face it enters by; false when it misses
bool rayboxhit(const fvec3 &o, const fvec3 &ray, const fvec3 &lo, const fvec3 &hi, float &dist, int &face)
{
    // Keeps the latest entry and the earliest exit over the three axes; the ray hits when entry is
    // not after exit. On one axis, a box 0..8 seen from -4 with ray 1 gives entry 4 and exit 12.
    float tmin = -1e30f, tmax = 1e30f;
    int entering = -1;
    for(int i = 0; i < 3; i++)
    {
        if(ray[i] == 0)
        {
            // A ray parallel to this pair of planes never crosses them, so it hits only if it
            // starts between them. This also avoids dividing by zero.
            if(o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / ray[i], t2 = (hi[i] - o[i]) / ray[i];
        // Faces are numbered 2 * axis for the low side and 2 * axis + 1 for the high side. They
        // swap along with the distances when the ray runs in the negative direction.
        int f1 = 2 * i, f2 = 2 * i + 1;
        if(t1 > t2)
        {
            float t = t1;
            t1 = t2;
            t2 = t;
            int f = f1;
            f1 = f2;
            f2 = f;
        }
        if(t1 > tmin)
        {
            tmin = t1;
            entering = f1;
        }
        if(t2 < tmax) tmax = t2;
    }
    if(tmin > tmax || tmax < 0 || entering < 0) return false;
    // A start inside the box has its entry behind it, so the distance becomes 0 while the face is
    // still the one entered by.
    dist = tmin < 0 ? 0 : tmin;
    face = entering;
    return true;
}

// Kept between frames: movehandle is the grid-aligned offset from the selection's origin to the
// point where it was grabbed, and movehit is the last plane hit less that offset.
fvec3 movehandle, movehit;
int snappedcell[3] = { 0, 0, 0 };
bool cursorhidden = false;

// Slides the selection within the plane of the cursor face by intersecting the ray with it. The
// origin changes along the row and column axes and keeps its depth. A ray parallel to the plane
// leaves movehit from the previous frame.
void moveselection(const fvec3 &player, const fvec3 &ray)
{
    cubeselection &s = editselection;
    int od = orientdim(cursorface);
    float plane = s.origin[od] + orientside(cursorface) * s.grid * s.size[od];
    if(ray[od] != 0)
    {
        float t = (plane - player[od]) / ray[od];
        movehit = player + ray * t;
        if(!selectionactive)
            for(int i = 0; i < 3; i++) movehandle[i] = movehit[i] - s.origin[i];
        movehit -= movehandle;
    }
    if(!selectionactive)
    {
        movehit += movehandle;
        // Snapping the handle keeps the selection still on the first frame. With grid 8, origin 8
        // and hit 21 the handle is 13, snapped to 8; 21 - 8 = 13 then snaps back to origin 8. The
        // mask needs a power-of-two grid.
        for(int i = 0; i < 3; i++) movehandle[i] = float(int(movehandle[i]) & -s.grid);
        selectionactive = true;
        movehit -= movehandle;
    }
    int r = rowaxis(od), c = colaxis(od);
    s.origin[r] = int(movehit[r]) & -s.grid;
    s.origin[c] = int(movehit[c]) & -s.grid;
}

// Picks along the ray in order of precedence: world and entities first, then the selection box if
// it is nearer, then the hovered entity, and finally the grid cell with its face and corner.
void pickcell(const fvec3 &player, const fvec3 &ray)
{
    cubeselection &s = editselection;
    int mode = raynozero;
    if(ineditmode && intvarvalue("showmat")) mode |= raymaterials;
    if(!dragging && entediting) mode |= raytestents | rayentboxes;
    if(passthroughcube == 1) mode |= raysolidonly;
    fvec3 hit;
    int face = 0, ent = -1;
    float dist = editorraypick(player, ray, hit, 0, mode, gridstep, face, ent, entityboxof);
    if(dist < 0) dist = 0;
    float seldist = 0;
    int selface = -1;
    bool selhit = false;
    if((selectionactive || dragging) && !passthroughsel && !hmapedit)
    {
        fvec3 lo(s.origin[0], s.origin[1], s.origin[2]);
        fvec3 hi(s.origin[0] + s.size[0] * s.grid, s.origin[1] + s.size[1] * s.grid, s.origin[2] + s.size[2] * s.grid);
        if(rayboxhit(player, ray, lo, hi, seldist, selface))
        {
            selhit = true;
            cursorface = selface;
            if(seldist < dist)
            {
                // The selection lies in front of whatever was hit, so it hides an entity behind
                // it.
                dist = seldist;
                ent = -1;
            }
        }
    }
    // an entity under the cursor takes the frame: no cell is picked
    if(setenthover(cursorhidden ? -1 : ent, face))
    {
        if(!selectionactive)
        {
            selcellcount = 0;
            // A zero size makes noselectedcells true, so cell commands do nothing while an entity
            // is hovered.
            s.size[0] = s.size[1] = s.size[2] = 0;
        }
        return;
    }
    // The extra 0.1 carries the point past the surface, into the cell that was hit instead of onto
    // its boundary.
    fvec3 w = player + ray * (dist + 0.1f);
    int wi[3];
    for(int i = 0; i < 3; i++)
    {
        // Clamped so that the lookup below stays within 0..worldspan - 1.
        float v = w[i] < 0 ? 0 : w[i] >= worldspan ? worldspan - 1 : w[i];
        wi[i] = int(v);
    }
    octcube &found = findcube(wi[0], wi[1], wi[2], 0);
    // findcube leaves the leaf's origin in the first three elements and its size in the fourth.
    int leaf = lastfoundcube[3];
    if(gridlookup && !dragging && !moving && !selectionactive && hmapedit != 1) gridstep = leaf;
    int mag = leaf / gridstep;
    for(int i = 0; i < 3; i++)
    {
        int c = lastfoundcube[i];
        // In a leaf larger than the grid, snap within it: leaf at 64, grid 16, point 100 gives 64
        // + 2 * 16 = 96. Otherwise snap the leaf's origin down: 72 with grid 32 gives 64.
        snappedcell[i] = leaf > gridstep ? c + ((wi[i] - c) / gridstep) * gridstep : c & -gridstep;
    }
    // When the selection is the nearest hit, its face stays; otherwise the face comes from the
    // snapped cell.
    if(!selhit || seldist > dist)
    {
        fvec3 lo(snappedcell[0], snappedcell[1], snappedcell[2]);
        fvec3 hi = lo + fvec3(gridstep, gridstep, gridstep);
        float d;
        int f;
        if(rayboxhit(player, ray, lo, hi, d, f)) cursorface = f;
    }
    for(int i = 0; i < 3; i++)
    {
        cursorcell[i] = snappedcell[i];
        // Counted in half cells: 100 with grid 16 gives 12, the lower half of the cell at 96.
        cursorcorner[i] = int(w[i] * 2 / gridstep);
    }
    // the brush's face, when it faces the camera and its texture is not left alone
    int hd = orientdim(heightmapface);
    // A high-side face is visible when the ray runs negatively along its axis, a low-side face
    // when it does not.
    if(hmapedit == 1 && (orientside(heightmapface) ? ray[hd] < 0 : ray[hd] >= 0))
    {
        bool excluded = false;
        if(!selectionactive)
            for(int i = 0; i < heightmaptextures.count; i++)
                if(heightmaptextures[i] == found.texture[heightmapface]) excluded = true;
        if(!excluded)
        {
            heightmapfacevalid = true;
            cursorface = heightmapface;
        }
    }
    int d, r, c;
    if(dragging)
    {
        for(int i = 0; i < 3; i++)
        {
            s.origin[i] = dragstartcell[i] < cursorcell[i] ? dragstartcell[i] : cursorcell[i];
            // Both end cells are included: dragging from 64 to 32 with grid 16 gives origin 32 and
            // size 3.
            s.size[i] = std::abs(cursorcell[i] - dragstartcell[i]) / s.grid + 1;
        }
        d = orientdim(s.orient);
        r = rowaxis(d);
        c = colaxis(d);
        // cx and cy are the half-cell start within the first cell, cxs and cys the length in half
        // cells, along the row and column axes.
        int axes[2] = { r, c }, *start[2] = { &s.cx, &s.cy }, *len[2] = { &s.cxs, &s.cys };
        for(int k = 0; k < 2; k++)
        {
            int a = axes[k];
            int lo = cursorcorner[a] < dragstartcorner[a] ? cursorcorner[a] : dragstartcorner[a];
            int hi = cursorcorner[a] > dragstartcorner[a] ? cursorcorner[a] : dragstartcorner[a];
            if(!selectcorners)
            {
                // Widens to whole cells: half cells 5..8 become start 4 and length 6. With corner
                // selection they stay at length 4, starting on the odd half.
                lo &= ~1;
                *len[k] = (hi & ~1) - lo + 2;
            }
            else *len[k] = hi - lo + 1;
            *start[k] = lo & 1;
        }
        selectionactive = true;
    }
    else if(!selectionactive)
    {
        // Without an active selection, a single whole cell follows the cursor, so commands work on
        // the cell pointed at.
        for(int i = 0; i < 3; i++)
        {
            s.origin[i] = cursorcell[i];
            s.size[i] = 1;
        }
        s.cx = s.cy = 0;
        s.cxs = s.cys = 2;
        s.orient = cursorface;
        s.grid = gridstep;
        d = orientdim(cursorface);
        r = rowaxis(d);
        c = colaxis(d);
    }
    else
    {
        d = orientdim(s.orient);
        r = rowaxis(d);
        c = colaxis(d);
    }
    // Bit 0 is the half along the row axis and bit 1 the half along the column axis; editfaceop
    // reads the corner the same way.
    s.corner = (cursorcorner[r] - 2 * snappedcell[r] / gridstep) + 2 * (cursorcorner[c] - 2 * snappedcell[c] / gridstep);
    if(s.corner < 0 || s.corner > 3) s.corner &= 3;
    selcellcount = countselectedcells(s);
    // A negative count marks one grid cell inside a larger leaf: leaf 64 with grid 16 gives -4.
    if(mag > 1 && selcellcount == 1) selcellcount = -mag;
}

void colour(int r, int g, int b) { glColor3ub(GLubyte(r), GLubyte(g), GLubyte(b)); }
} // namespace

void drawboxface(int orient, const fvec3 &origin, const fvec3 &size)
{
    int d = orientdim(orient), r = rowaxis(d), c = colaxis(d);
    fvec3 p = origin;
    if(orientside(orient)) p[d] += size[d];
    if(outline) p[d] += orientside(orient) ? 0.2f : -0.2f;
    glBegin(GL_POLYGON);
    glVertex3f(p.x, p.y, p.z);
    p[r] += size[r];
    glVertex3f(p.x, p.y, p.z);
    p[c] += size[c];
    glVertex3f(p.x, p.y, p.z);
    p[r] -= size[r];
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    extravertcount += 4;
}

void drawfacegrid(int orient, const fvec3 &origin, const int cells[3], int grid)
{
    int d = orientdim(orient), r = rowaxis(d), c = colaxis(d);
    fvec3 p = origin;
    if(orientside(orient)) p[d] += cells[d] * grid;
    if(outline) p[d] += orientside(orient) ? 0.2f : -0.2f;
    // lines across the row axis at each row step, then across the column axis at each column step
    int axes[2] = { r, c };
    glBegin(GL_LINES);
    for(int k = 0; k < 2; k++)
    {
        int along = axes[k], across = axes[1 - k];
        // Starts at 1 and includes the last step, so the far edge is drawn and the near one is
        // not: three cells give three lines.
        for(int i = 1; i <= cells[along]; i++)
        {
            fvec3 a = p;
            a[along] += i * grid;
            fvec3 b = a;
            b[across] += cells[across] * grid;
            glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, b.y, b.z);
        }
    }
    glEnd();
    extravertcount += 2 * (cells[r] + cells[c]);
}

void outlinebox(const int origin[3], const int size[3], int grid)
{
    fvec3 o(origin[0], origin[1], origin[2]), s(size[0] * grid, size[1] * grid, size[2] * grid);
    for(int i = 0; i < 6; i++) drawboxface(i, o, s);
}

void updateeditcursor()
{
    cubeselection &s = editselection;
    // A zero grid would break the division and masks that use it, so it takes the current step
    // before anything else runs.
    if(!s.grid) s.grid = gridstep;
    physbody *player = edithook.localplayer();
    if(!player) return;
    fvec3 target = worldpos;
    bool outside = false;
    for(int i = 0; i < 3; i++)
        if(target[i] < 0 || target[i] >= worldspan) outside = true;
    if(outside)
        for(int i = 0; i < 3; i++) target[i] = target[i] < 0 ? 0 : target[i] > worldspan ? worldspan : target[i];
    fvec3 ray = target - player->pos;
    float len = ray.magnitude();
    // A target at the player's position gives no direction, and normalising it would divide by
    // zero.
    if(len <= 0) return;
    ray /= len;
    cursorhidden = framehook.guipointerhit();
    // Cleared each frame and set again only by pickcell, so the heightmap brush has no valid face
    // while something is being moved.
    heightmapfacevalid = false;
    if(moving) moveselection(player->pos, ray);
    else if(entmoving) dragentities(ray);
    else pickcell(player->pos, ray);

    glEnable(GL_BLEND);
    // Additive blending: the dim colours below brighten the scene instead of covering it.
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_TEXTURE_2D);
    useshader(stockshadernotexture);
    drawentselection(entmoving != 0);
    beginpolyoffset(GL_POLYGON_OFFSET_LINE);
    if(!moving && hoveredent < 0 && !cursorhidden)
    {
        if(hmapedit == 1) colour(0, heightmapfacevalid ? 255 : 40, 0);
        else colour(120, 120, 120);
        fvec3 o(snappedcell[0], snappedcell[1], snappedcell[2]);
        drawboxface(cursorface, o, fvec3(gridstep, gridstep, gridstep));
    }
    if(selectionactive)
    {
        int d = orientdim(s.orient), r = rowaxis(d), c = colaxis(d);
        fvec3 o(s.origin[0], s.origin[1], s.origin[2]);
        colour(50, 50, 50);
        drawfacegrid(s.orient, o, s.size, s.grid);
        colour(200, 0, 0);
        // A marker at the selection's origin, a quarter of the grid wide but at most 2: grid 4
        // gives 1, grid 16 gives 2. Half its width is subtracted to centre it.
        float e = gridstep / 4.0f < 2 ? gridstep / 4.0f : 2;
        fvec3 zo = o - fvec3(e / 2, e / 2, e / 2);
        for(int i = 0; i < 6; i++) drawboxface(i, zo, fvec3(e, e, e));
        colour(200, 200, 200);
        fvec3 co = o, cs;
        // Half-cell units times half the grid step give world units, so this quad shows the exact
        // part of the face that a push affects.
        co[r] += s.cx * gridstep / 2.0f;
        co[c] += s.cy * gridstep / 2.0f;
        cs[r] = s.cxs * gridstep / 2.0f;
        cs[c] = s.cys * gridstep / 2.0f;
        cs[d] = float(gridstep * s.size[d]);
        drawboxface(s.orient, co, cs);
        if(hmapedit == 1) colour(0, 120, 0);
        else colour(0, 0, 120);
        outlinebox(s.origin, s.size, s.grid);
    }
    endpolyoffset(GL_POLYGON_OFFSET_LINE);
    // Leaves ordinary alpha blending as the blend function for whatever is drawn next.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}
