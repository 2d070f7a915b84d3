// The GUI's pictures in GL: pass state, window placement, the skin patches, text, quads, image cells,
// slider images and the text editor's text. Installed into guidraw at start-up.
#include <climits>
#include <cmath>
#include <cstdio>
#include "engine/render/glcaps.h"
#include "engine/render/glheaders.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/texrecord.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/guidraw.h"
#include "engine/ui/texteditor.h"

// Puts the GUI's pictures on screen in GL, behind the guidraw table that a static object at the
// end fills before main runs. A frame goes through beginpass, the 3D windows, switchpass, the 2D
// windows and endpass, while pushwindow and popwindow bracket the units of one window, whose y
// runs down. Blending, depth function and shader are shared GL state, so a helper that changes
// them puts back what the next item expects: texturing on, the textured shader and ordinary alpha
// blending. Skin, overlay and slider images are loaded when first drawn.
static const int skinx[12] = { 0, 44, 92, 148, 420, 476, 548, 604, 860, 916, 980, 1024 };
static const int skiny[10] = { 0, 28, 84, 136, 192, 224, 416, 444, 464, 512 };
// left, right, top, bottom cut indices and flags (1 repeats across, 16 down)
static const struct
{
    // l and r index skinx, t and b index skiny: patch 0 is { 1, 2, 3, 5 }, so it covers texels 44
    // to 92 across and 136 to 224 down. The table's order matters, because skinbatch shifts a
    // patch by the growth of a repeating one it has already passed.
    int l, r, t, b, flags;
} patches[28] = {
    { 1, 2, 3, 5, 0 },  { 2, 9, 4, 5, 1 },  { 9, 10, 3, 5, 0 }, { 1, 2, 5, 6, 16 }, { 2, 9, 5, 6, 17 }, { 9, 10, 5, 6, 16 },
    { 1, 2, 6, 8, 0 },  { 2, 9, 6, 8, 1 },  { 9, 10, 6, 8, 0 }, { 5, 6, 3, 4, 1 },  { 2, 3, 1, 2, 0 },  { 3, 4, 1, 2, 1 },
    { 4, 5, 1, 2, 0 },  { 2, 3, 2, 3, 16 }, { 3, 4, 2, 3, 17 }, { 4, 5, 2, 3, 16 }, { 2, 3, 3, 4, 0 },  { 3, 4, 3, 4, 1 },
    { 4, 5, 3, 4, 0 },  { 6, 7, 1, 2, 0 },  { 7, 8, 1, 2, 1 },  { 8, 9, 1, 2, 0 },  { 6, 7, 2, 3, 16 }, { 7, 8, 2, 3, 17 },
    { 8, 9, 2, 3, 16 }, { 6, 7, 3, 4, 0 },  { 7, 8, 3, 4, 1 },  { 8, 9, 3, 4, 0 },
};

void skinpatchrect(int i, int &left, int &right, int &top, int &bottom, int &flags)
{
    left = skinx[patches[i].l];
    right = skinx[patches[i].r];
    top = skiny[patches[i].t];
    bottom = skiny[patches[i].b];
    flags = patches[i].flags;
}

static texrecord *skintex = nullptr, *overlaytex = nullptr, *slidertex = nullptr;
// Fills the caller's static pointer at the first use and returns it from then on, which spares a
// lookup by name in later frames.
static texrecord *skinimage(texrecord *&t, const char *name)
{
    if(!t) t = texturebyname(name, 0, true, true);
    return t;
}

static void usetexturedshader()
{
    if(renderpath) useshader(stockshaderdefault);
}
static void useuntexturedshader()
{
    if(renderpath) useshader(stockshadernotexture);
}

// pass3d means that the depth state is still changed and must be restored; pass2d means that
// endpass has matrices to pop.
static bool pass3d = false, pass2d = false;

static void beginpass(bool, bool threed, bool twod)
{
    pass3d = threed;
    pass2d = twod;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if(threed)
    {
        // Windows are drawn from far to near, so the drawing order decides what covers what; depth
        // writes stay off so that one window cannot hide parts of another.
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_FALSE);
    }
}

static void restoredepth()
{
    // Clearing the flag afterwards lets both switchpass and endpass call this, whichever comes
    // first after the 3D windows.
    if(!pass3d) return;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    pass3d = false;
}

static void switchpass(bool)
{
    restoredepth();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The screen becomes 0 to 1 in both directions with (0, 0) at the top left. The two matrices
    // pushed here are popped by endpass.
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
}

static void endpass()
{
    restoredepth();
    // This relies on the twod argument of beginpass, not on a record of switchpass, so twod must
    // be true exactly when switchpass is called or the matrix stacks lose their balance.
    if(pass2d)
    {
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        pass2d = false;
    }
    glDisable(GL_BLEND);
}

static bool window3d = false;

static void pushwindow(const gui &g, bool threed, float yaw)
{
    window3d = threed;
    glPushMatrix();
    if(!threed)
    {
        glTranslatef(g.origin.x, g.origin.y, g.origin.z);
        glScalef(g.scale.x, g.scale.y, g.scale.z);
        return;
    }
    glTranslatef(g.origin.x, g.origin.y, g.origin.z);
    // yaw comes in radians and GL wants degrees. The second rotation stands the window upright,
    // turning its downward y into world -z, and the negative x scale mirrors it across.
    glRotatef(yaw / (float)M_PI * 180 - 90, 0, 0, 1);
    glRotatef(-90, 1, 0, 0);
    glScalef(-g.scale.x, g.scale.y, g.scale.z);
}

static void popwindow() { glPopMatrix(); }

// Must be called between glBegin(GL_QUADS) and glEnd, with texture and colour already set.
static void texquad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    extravertcount += 4;
}

// one batch of the patches first..last
static void skinbatch(int first, int last, int x0, int y0, int sw, int sh)
{
    // INT_MAX means that no repeating patch has been met yet. Later patches at or beyond its far
    // edge move by the difference between wanted and texel size. With sw 100, patch 1 spans texels
    // 92 to 916, so patch 2 moves by 100 - 824 = -724 and starts at x0 + 192, right where the 100
    // pixels end.
    int lbound = INT_MAX, rbound = INT_MAX, tbound = INT_MAX, bbound = INT_MAX;
    glBegin(GL_QUADS);
    for(int i = first; i <= last; i++)
    {
        int l, r, t, b, flags;
        skinpatchrect(i, l, r, t, b, flags);
        // The tile loops step by these sizes, so a repeating patch without width or height would
        // keep them from ending.
        if(r <= l || b <= t) continue;
        int px = x0 + l, py = y0 + t;
        if(flags & 1)
        {
            lbound = l;
            rbound = r;
        }
        else if(rbound != INT_MAX && l >= rbound) px += sw - (rbound - lbound);
        if(flags & 16)
        {
            tbound = t;
            bbound = b;
        }
        else if(bbound != INT_MAX && t >= bbound) py += sh - (bbound - tbound);
        int spanw = flags & 1 ? sw : r - l, spanh = flags & 16 ? sh : b - t;
        // A repeating patch is tiled, not stretched, and the last tile is cut in size and texture
        // coordinates alike. Patch 3 is 192 texels high, so with sh 250 it draws tiles of 192 and
        // 58.
        for(int dy = 0; dy < spanh; dy += b - t)
        {
            int h = std::min(b - t, spanh - dy);
            for(int dx = 0; dx < spanw; dx += r - l)
            {
                int w = std::min(r - l, spanw - dx);
                texquad(px + dx, py + dy, px + dx + w, py + dy + h, l / 1024.0f, t / 512.0f, (l + w) / 1024.0f, (t + h) / 512.0f);
            }
        }
    }
    glEnd();
}

static void skin(int first, int last, int x0, int y0, int sw, int sh, bool threed)
{
    texrecord *t = skinimage(skintex, "data/guiskin.png");
    glBindTexture(GL_TEXTURE_2D, t->gltex);
    if(threed)
    {
        // The first batch reaches just the parts hidden behind nearer scenery and shows them
        // faintly; the second draws the visible parts in the window's light. GL_ALWAYS then
        // returns for the items drawn on top of the skin.
        glDepthFunc(GL_GREATER);
        glColor4f(1, 1, 1, 0.35f);
        skinbatch(first, last, x0, y0, sw, sh);
        glDepthFunc(GL_LEQUAL);
        glColor4f(guilight.x, guilight.y, guilight.z, 0.8f);
        skinbatch(first, last, x0, y0, sw, sh);
        glDepthFunc(GL_ALWAYS);
    }
    else
    {
        glColor4f(1, 1, 1, 0.8f);
        skinbatch(first, last, x0, y0, sw, sh);
    }
}

static void text(const char *s, int x, int y, int colour, int alpha, int cursor, int wrapwidth)
{
    painttext(s, x, y, (colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff, alpha, cursor, wrapwidth);
}

static void plainquad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    extravertcount += 4;
}

// Switches the fixed texture state and the shader together. Calls come in pairs, since text and
// images drawn afterwards count on texturing being on.
static void untextured(bool on)
{
    if(on)
    {
        glDisable(GL_TEXTURE_2D);
        useuntexturedshader();
    }
    else
    {
        glEnable(GL_TEXTURE_2D);
        usetexturedshader();
    }
}

static void quad(int x0, int y0, int x1, int y1, int colour, int alpha)
{
    untextured(true);
    glColor4ub((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff, alpha);
    plainquad(x0, y0, x1, y1);
    untextured(false);
}

static void outline(int x0, int y0, int x1, int y1, float r, float g, float b)
{
    untextured(true);
    glColor3f(r, g, b);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    extravertcount += 4;
    untextured(false);
}

static shaderrecord *rgbonly = nullptr;
// Remembers that the lookup was made even when it found nothing, so a missing shader is not
// searched for again for each cell.
static bool rgbonlylooked = false;

// Draws t in a square of side s at (cx, cy): a possible shadow first, then the image, an added
// glow and the overlay. World textures fill the square, while other images are shrunk or enlarged
// to fit and centred.
static void imagecell(texrecord *t, bool overlaid, bool world, int cx, int cy, int s, bool pointed, bool held, int r, int ox,
                      int oy, texrecord *glow, const fvec3 *gc)
{
    if(!t) return;
    // Sizes that are not positive count as 1, which keeps the divisions below away from zero.
    float iw = t->imagewidth > 0 ? t->imagewidth : 1, ih = t->imageheight > 0 ? t->imageheight : 1;
    float dw, dh, xt = 1, yt = 1;
    if(world)
    {
        dw = dh = s;
        // The texture coordinates are divided by these, so texels keep their proportions in the
        // square: a 512x256 image gives xt 1 and yt 0.5, and v runs to 2.
        xt = std::min(iw / ih, 1.0f);
        yt = std::min(ih / iw, 1.0f);
    }
    else
    {
        // The longer side fills the cell: 200x100 with s 64 gives k 0.32, a 64x32 picture and a
        // shift of 16 down.
        float k = s / std::max(iw, ih);
        dw = k * iw;
        dh = k * ih;
        cx += (int)((s - dw) / 2);
        cy += (int)((s - dh) / 2);
    }
    if(pointed && held)
    {
        untextured(true);
        glColor4f(0, 0, 0, 0.75f);
        plainquad(cx + 4, cy + 4, cx + 4 + dw, cy + 4 + dh);
        untextured(false);
    }
    if(world)
    {
        if(!rgbonlylooked)
        {
            rgbonly = findshader("rgbonly");
            rgbonlylooked = true;
        }
        if(rgbonly) useshader(rgbonly);
    }
    float tc[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    float fox = ox, foy = oy;
    // r 1 to 3 are quarter turns, 4 mirrors u and 5 mirrors v. The swap has to come before the
    // sign changes: for r 1 the corner (1, 0) becomes (0, 1) and then (0, -1). The offsets take
    // the same steps so that they follow the turned axes.
    if(r == 1 || r == 3)
    {
        for(auto &c : tc) std::swap(c[0], c[1]);
        std::swap(fox, foy);
    }
    if(r == 2 || r == 3 || r == 4)
    {
        for(auto &c : tc) c[0] = -c[0];
        fox = -fox;
    }
    if(r == 1 || r == 2 || r == 5)
    {
        for(auto &c : tc) c[1] = -c[1];
        foy = -foy;
    }
    for(auto &c : tc)
    {
        // Offsets are in image pixels, so they are divided by the image size: 64 on a 256 wide
        // image shifts u by a quarter.
        c[0] = c[0] / xt - fox / iw;
        c[1] = c[1] / yt - foy / ih;
    }
    // An overlaid picture stays white here, because the overlay drawn over it takes guilight
    // instead.
    fvec3 colour = pointed ? fvec3(1, 0.5f, 0.5f) : overlaid ? fvec3(1, 1, 1) : guilight;
    auto cell = [&](texrecord *tex)
    {
        glBindTexture(GL_TEXTURE_2D, tex->gltex);
        glBegin(GL_QUADS);
        glTexCoord2fv(tc[0]);
        glVertex2f(cx, cy);
        glTexCoord2fv(tc[1]);
        glVertex2f(cx + dw, cy);
        glTexCoord2fv(tc[2]);
        glVertex2f(cx + dw, cy + dh);
        glTexCoord2fv(tc[3]);
        glVertex2f(cx, cy + dh);
        glEnd();
    };
    glColor3f(colour.x, colour.y, colour.z);
    cell(t);
    if(glow && gc)
    {
        // The glow is added to the picture through the same corners and coordinates. Unless the
        // cell is pointed at or overlaid, it keeps its own colour and ignores guilight, so it also
        // shows in the dark.
        fvec3 g = pointed || overlaid ? fvec3(colour.x * gc->x, colour.y * gc->y, colour.z * gc->z) : *gc;
        glColor3f(g.x, g.y, g.z);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        cell(glow);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if(world) usetexturedshader();
    if(overlaid)
    {
        texrecord *o = skinimage(overlaytex, "data/guioverlay.png");
        glBindTexture(GL_TEXTURE_2D, o->gltex);
        glColor3f(guilight.x, guilight.y, guilight.z);
        glBegin(GL_QUADS);
        texquad(cx, cy, cx + dw, cy + dh, 0, 0, 1, 1);
        glEnd();
    }
}

static void icon(const char *name, int x, int y, int size, bool pointed, bool held)
{
    char path[260];
    snprintf(path, sizeof(path), "packages/icons/%s.jpg", name);
    // imagecell reads the global guilight, so it is made white for the icon and must be put back
    // for the rest of the window.
    fvec3 light = guilight;
    guilight = fvec3(1, 1, 1);
    imagecell(texturebyname(path, 0, true, true), false, false, x, y, size, pointed, held, 0, 0, 0, nullptr, nullptr);
    guilight = light;
}

static void sliderquad(int x0, int y0, int x1, int y1, bool turned, float alpha)
{
    texrecord *t = skinimage(slidertex, "data/guislider.png");
    glBindTexture(GL_TEXTURE_2D, t->gltex);
    glColor4f(guilight.x, guilight.y, guilight.z, alpha);
    glBegin(GL_QUADS);
    if(turned)
    {
        // For the quarter turn u runs along y, from 1 at y0 to 0 at y1, and v runs along x.
        glTexCoord2f(1, 0);
        glVertex2f(x0, y0);
        glTexCoord2f(1, 1);
        glVertex2f(x1, y0);
        glTexCoord2f(0, 1);
        glVertex2f(x1, y1);
        glTexCoord2f(0, 0);
        glVertex2f(x0, y1);
        extravertcount += 4;
    }
    else texquad(x0, y0, x1, y1, 0, 0, 1, 1);
    glEnd();
}

// Works in three steps: it corrects e.scroll, which stays changed in the editor, paints the
// selection, and then paints the text over it. Without a font nothing happens, not even the
// scrolling.
void drawtexteditor(texteditor &e, int x, int y, int colour, bool showcursor)
{
    if(!activefont) return;
    int W = e.wrap ? e.pixelwidth : -1, lh = activefont->defaultheight, fw = activefont->defaultwidth;
    int sx, sy, ex, ey;
    bool selection = editorregion(e, sx, sy, ex, ey);
    auto lineof = [&](int i) { return e.lines[i].text ? e.lines[i].text : ""; };
    // With wrapping on, one line can take several rows, so heights are measured per line and not
    // taken as lh.
    auto heightof = [&](int i)
    {
        int w, h;
        measuretext(lineof(i), w, h, W);
        return h;
    };
    if(e.cy < e.scroll) e.scroll = e.cy;
    else
    {
        if(e.scroll < 0) e.scroll = 0;
        int sum = 0;
        for(int i = e.cy; i >= e.scroll; i--)
        {
            sum += heightof(i);
            if(sum > e.pixelheight)
            {
                e.scroll = i + 1;
                break;
            }
        }
    }
    if(selection)
    {
        int ax, ay, bx, by;
        // Both positions are relative to the top of their own line; the loop below adds the height
        // of the lines shown above it.
        textcursorpos(lineof(sy), sx, ax, ay, W);
        textcursorpos(lineof(ey), ex, bx, by, W);
        // L becomes the first line that does not fit, or stays at the line count.
        int sum = 0, L = e.lines.count;
        for(int i = e.scroll; i < e.lines.count; i++)
        {
            int h = heightof(i);
            if(sum + h > e.pixelheight)
            {
                L = i;
                break;
            }
            if(i == sy) ay += sum;
            if(i == ey)
            {
                by += sum;
                break;
            }
            sum += h;
        }
        if(ey >= e.scroll && sy < L)
        {
            // Ends outside the view are clamped: to the top left corner above it, and to the right
            // end of the bottom row below it.
            if(sy < e.scroll) ax = ay = 0;
            if(ey >= L)
            {
                bx = e.pixelwidth;
                by = e.pixelheight - lh;
            }
            untextured(true);
            glColor3ub(160, 128, 128);
            if(ay == by) plainquad(x + ax, y + ay, x + bx, y + ay + lh);
            else
            {
                // First row to the right edge, full rows between, last row up to bx. With lh 16,
                // ay 16 and by 64 these cover y 16 to 32, 32 to 64 and 64 to 80.
                plainquad(x + ax, y + ay, x + e.pixelwidth, y + ay + lh);
                if(by - ay > lh) plainquad(x, y + ay + lh, x + e.pixelwidth, y + by);
                plainquad(x, y + by, x + bx, y + by + lh);
            }
            untextured(false);
        }
    }
    int sum = 0;
    for(int i = e.scroll; i < e.lines.count; i++)
    {
        int h = heightof(i);
        // A line that fits just partly is left out, by the same test as in the selection loop, so
        // both agree on the last line.
        if(sum + h > e.pixelheight) break;
        painttext(lineof(i), x, y + sum, (colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff, 255,
                  showcursor && i == e.cy ? e.cx : -1, W);
        // A strip half a character wide, left of the text, marks the continuation rows of a
        // wrapped line, from its second row on.
        if(e.wrap && h > lh)
        {
            untextured(true);
            glColor3ub(128, 160, 128);
            plainquad(x - fw / 2, y + sum + lh, x, y + sum + h);
            untextured(false);
        }
        sum += h;
    }
}

// guidraw gets its defaults from a constexpr table before constructors of static objects run, so
// these assignments are not overwritten later.
static struct guidrawinstaller
{
    guidrawinstaller()
    {
        guidraw.beginpass = beginpass;
        guidraw.switchpass = switchpass;
        guidraw.endpass = endpass;
        guidraw.pushwindow = pushwindow;
        guidraw.popwindow = popwindow;
        guidraw.skin = skin;
        guidraw.text = text;
        guidraw.quad = quad;
        guidraw.outline = outline;
        guidraw.imagecell = imagecell;
        guidraw.icon = icon;
        guidraw.sliderquad = sliderquad;
        guidraw.editor = drawtexteditor;
    }
} installer;
