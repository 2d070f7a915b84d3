// The texture browser window and the recent-texture strip of the windowed program, and the editor's view of
// the renderer's texture slots (how many there are, a layer's file name).
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/edit/editops.h"
#include "engine/edit/texturelist.h"
#include "engine/render/framehooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/glheaders.h"
#include "engine/render/shader.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"

namespace
{
const int glowlayer = 4;

// Returns the first layer of the kind, or null. The pointer leads into the slot's own layer array,
// so it is used at once and not kept.
texslotlayer *layerofkind(texslot &s, int kind)
{
    for(int i = 0; i < s.layers.count; i++)
        if(s.layers[i].kind == kind) return &s.layers[i];
    return nullptr;
}

struct texturewindow : g3d_callback
{
    void fillwindow(g3d_gui &g, bool) override
    {
        // Tabs count from 1. beginwindow receives tab by address and may change it, so visible
        // remembers the page drawn in this pass, and a difference is acted on after endwindow.
        int tab = recentindex / texturepage + 1, visible = tab;
        g.beginwindow(texturebrowser.starttime, 0.04f, &tab, true);
        int count = recenttextures.count;
        for(int page = 0; page <= definedslots / texturepage; page++)
        {
            g.newtab(page ? "" : "Textures", 0xAAFFAA);
            // Every page still declares its tab, but only the visible one is filled with items.
            if(page + 1 != visible) continue;
            for(int row = 0; row < 7; row++)
            {
                g.openlist();
                for(int column = 0; column < 10; column++)
                {
                    // Row 3, column 4 of page 2 is entry 2 * texturepage + 34.
                    int ti = page * texturepage + row * 10 + column;
                    // a place past the end of the list keeps the grid's shape and shows nothing: the
                    // fallback texture there would read as dozens of missing textures
                    if(ti < count) item(g, ti);
                    else g.textureitem(nullptr, 1, 0, 0, 0, nullptr, nullptr);
                }
                g.closelist();
            }
        }
        g.endwindow();
        if(tab != visible) browsepage(tab);
    }
    void item(g3d_gui &g, int ti)
    {
        // The slot may come back unloaded, which the branches below cover with a thumbnail or the
        // fallback.
        texslot &s = slotbyindex(recenttextures[ti], false);
        if(s.layers.empty()) return;
        texrecord *t = fallbacktexture, *glow = nullptr;
        fvec3 glowcolour(s.glowcolour[0], s.glowcolour[1], s.glowcolour[2]);
        if(s.loaded)
        {
            t = s.layers[0].texture ? s.layers[0].texture : fallbacktexture;
            texslotlayer *l = layerofkind(s, glowlayer);
            if(l && l->texture) glow = l->texture;
        }
        else if(s.thumbnail) t = s.thumbnail;
        else if(gametime - lastthumbnailtime >= thumbtime)
        {
            t = slotthumbnail(s);
            lastthumbnailtime = gametime;
        }
        int flags = g.textureitem(t, 1, s.texrotate, s.texoffsetx, s.texoffsety, glow, glow ? &glowcolour : nullptr);
        // A placeholder cannot be picked: an unloaded slot must show its thumbnail first, while a
        // loaded one takes the click even if its picture is the fallback.
        if((flags & guirelease) && (s.loaded || t != fallbacktexture)) applybrowsedtexture(ti);
    }
} window;

void queuetexturegui()
{
    if(!texturebrowser.shown) return;
    // The list must be current before the window reads recentindex and the entries.
    synctexturelist();
    // Leaving edit mode or moving the camera beyond menuautoclose closes the window for good, not
    // just for this frame.
    if(!ineditmode || guienv.cameraposition().dist(texturebrowser.origin) > menuautoclose)
    {
        texturebrowser.shown = false;
        return;
    }
    queueguiwindow(&window, texturebrowser.origin, texgui2d ? guiplacealways2d : 0);
}

// one strip entry at x, y, size units square
void drawstripentry(int slotindex, float x, float y, float size)
{
    texslot &s = slotbyindex(slotindex, true);
    texrecord *t = s.layers.count && s.layers[0].texture ? s.layers[0].texture : fallbacktexture;
    float tc[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    int r = s.texrotate;
    float xo = float(s.texoffsetx), yo = float(s.texoffsety);
    for(int k = 0; k < 4; k++)
    {
        float &u = tc[k][0], &v = tc[k][1];
        // True for rotations 1 and 3, the quarter turns, which swap the axes; the two tests below
        // then flip signs. Rotation 1 takes corner (1, 0) to (0, -1), rotation 2 takes it to (-1,
        // 0).
        if((r & 5) == 1)
        {
            float w = u;
            u = v;
            v = w;
        }
        if(r >= 2 && r <= 4) u = -u;
        if(r == 1 || r == 2 || r == 5) v = -v;
    }
    // The offsets get the same swap and flips as the corners, so they shift the picture along its
    // turned axes.
    if((r & 5) == 1)
    {
        float w = xo;
        xo = yo;
        yo = w;
    }
    if(r >= 2 && r <= 4) xo = -xo;
    if(r == 1 || r == 2 || r == 5) yo = -yo;
    // A size of 0 would divide by zero below.
    float tw = float(t->width > 0 ? t->width : 1), th = float(t->height > 0 ? t->height : 1);
    for(int k = 0; k < 4; k++)
    {
        // Keeps texels square by repeating the shorter side: a 256 by 128 texture runs u over 1
        // and v over 2. Offsets are in texels, so 64 of 256 shifts by 0.25.
        tc[k][0] = tc[k][0] / fminf(1, tw / th) - xo / tw;
        tc[k][1] = tc[k][1] / fminf(1, th / tw) - yo / th;
    }
    // The strip fades during its last second: 250 ms left gives 0.25.
    float alpha = texturestriptimer / 1000.0f;
    glBindTexture(GL_TEXTURE_2D, fallbacktexture->gltex);
    glColor4f(0, 0, 0, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + size, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + size, y + size);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + size);
    glEnd();
    // The picture is inset by 5 units on each side, so the black square behind it shows as a
    // frame; an entry of 220 has a picture of 210.
    float corner[4][2] = { { x + 5, y + 5 }, { x + size - 5, y + 5 }, { x + size - 5, y + size - 5 }, { x + 5, y + size - 5 } };
    auto quad = [&](texrecord *tex)
    {
        glBindTexture(GL_TEXTURE_2D, tex->gltex);
        glBegin(GL_QUADS);
        for(int k = 0; k < 4; k++)
        {
            glTexCoord2f(tc[k][0], tc[k][1]);
            glVertex2f(corner[k][0], corner[k][1]);
        }
        glEnd();
    };
    glColor4f(1, 1, 1, alpha);
    quad(t);
    texslotlayer *glow = layerofkind(s, glowlayer);
    if(glow && glow->texture)
    {
        // The glow is added on top of the picture. The blend function is put back afterwards
        // because the next entry relies on alpha.
        glBlendFunc(GL_ONE, GL_ONE);
        glColor3f(s.glowcolour[0], s.glowcolour[1], s.glowcolour[2]);
        quad(glow->texture);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void drawtexturestrip(int width, int height)
{
    // Counts down before the early return, so the strip also runs out while it is not being drawn.
    texturestriptimer -= gamestep;
    if(texturestriptimer <= 0 || !ineditmode || height <= 0) return;
    synctexturelist();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The strip is laid out in a space 1800 units high with y running down; a 1920 by 1080 window
    // is 3200 wide.
    float viewwidth = width * 1800.0f / height;
    glOrtho(0, viewwidth, 1800, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if(renderpath)
    {
        static shaderrecord *rgbonly = nullptr;
        // The lookup is repeated each frame until the shader is found, then kept.
        if(!rgbonly) rgbonly = findshader("rgbonly");
        if(rgbonly) useshader(rgbonly);
    }
    float y = 50;
    for(int i = recentindex - 3; i <= recentindex + 3; i++)
    {
        float size = i == recentindex ? 285 : 220;
        if(i >= 0 && i < recenttextures.count)
        {
            drawstripentry(recenttextures[i], viewwidth - size - 50, y, size);
            y += 5;
        }
        // Places beyond the list's ends still advance y, so the current entry hardly moves: it is
        // drawn at 740 with nothing above it and at 755 with three entries above.
        y += size + 10;
    }
    if(renderpath) useshader(stockshaderdefault);
    // Each matrix mode has its own stack, so both pushes need their own pop.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}

void gettexname(int *slot, int *layer)
{
    if(editguard(false) || *slot < 0) return;
    texslot &s = slotbyindex(*slot, true);
    // A layer outside the slot's list sets no result.
    if(*layer >= 0 && *layer < s.layers.count) result(s.layers[*layer].path);
}
int gettexnamereg = registercommand("gettexname", gettexname, "ii");

int slotcount() { return definedslots; }
fvec3 windoworigin()
{
    fvec3 v;
    return menuorigin(v);
}
} // namespace

// filled with the editor's other windowed slots at start-up
void installtexturebrowser()
{
    // Until this runs, edithook answers with its headless defaults: no slots, and the player's
    // position for new windows. resetedithooks brings those defaults back.
    edithook.slotcount = slotcount;
    edithook.menuorigin = windoworigin;
    guienv.queuetexturegui = queuetexturegui;
    framehook.drawtexturestrip = drawtexturestrip;
}
