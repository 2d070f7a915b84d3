#include "engine/edit/lightbake.h"
#include "engine/core/progress.h"
#include "engine/edit/lightsampling.h"
#include "engine/edit/lumels.h"
#include "engine/edit/normals.h"
#include "engine/world/clipplanes.h"
#include "engine/world/entities.h"
#include "engine/world/faces.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include "engine/world/worldhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/fixedstring.h"
#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace
{
void lightprecisionchanged() { worldheader.lightprecision = lightprecision; }
void lighterrorchanged() { worldheader.lighterror = lighterror; }
void bumperrorchanged() { worldheader.bumperror = uint8_t(bumperror); }
void lightlodchanged() { worldheader.lightlod = lightlod; }
void worldlodchanged() { worldheader.lodsize = uint8_t(worldlod); }
void ambientchanged() { worldheader.ambient = uint8_t(ambient); }

bakeslotinfo standardslot(int) { return { 0, 0 }; }
const bakehooks defaultbakehooks = { standardslot };

// progress of the running bake
struct lightmapprogress
{
    int visited;   // cell arrays walked
    int refreshes; // preview refreshes
    int texelbase; // 0 for calclight, minus the texels already used for patchlight
} bakeprogress;
unsigned int lightpreviewtex = 0;
SDL_TimerID lighttimer = nullptr;
bool timerinited = false;

void releasepreview()
{
    if(lightpreviewtex) lightmapgl.deletetexture(lightpreviewtex);
    lightpreviewtex = 0;
}

void starttimer()
{
    lightabortflag = 0;
    lighttimerflag.store(false, std::memory_order_relaxed);
    timerinited = !SDL_WasInit(SDL_INIT_TIMER);
    if(timerinited && SDL_InitSubSystem(SDL_INIT_TIMER) < 0) timerinited = false;
    lighttimer = SDL_AddTimer(250, lighttimertick, nullptr);
}

void stoptimer()
{
    if(lighttimer) SDL_RemoveTimer(lighttimer);
    lighttimer = nullptr;
    if(timerinited) SDL_QuitSubSystem(SDL_INIT_TIMER);
    timerinited = false;
}

void pagesums(int &lightmaps, int &lumels)
{
    lightmaps = lumels = 0;
    for(int i = 0; i < lightmappages.count; i++)
    {
        lightmaps += lightmappages[i].lightmaps;
        lumels += lightmappages[i].lumels;
    }
}

int usedpercent(long long lumels) { return lightmappages.count ? int(lumels * 100 / (lightmappages.count * 262144LL)) : 0; }

void finishbake()
{
    refreshlighting();
    maphook.loadingscreen("lighting done...", nullptr, nullptr);
    worldhook.rebuildgeometry(false);
}

void calclightcommand(int *q) { calclight(*q); }
void patchlightcommand(int *q) { patchlight(*q); }

int skybyte(const char *s) { return int(strtol(s, nullptr, 0)); }
void skylightcommand(const char *r, const char *g, const char *b)
{
    if(r && *r)
    {
        int red = skybyte(r), green = g && *g ? skybyte(g) : red, blue = b && *b ? skybyte(b) : green;
        worldheader.skylight[0] = uint8_t(red);
        worldheader.skylight[1] = uint8_t(green);
        worldheader.skylight[2] = uint8_t(blue);
        return;
    }
    fixedstring text;
    fixedformat(text, "%d %d %d", worldheader.skylight[0], worldheader.skylight[1], worldheader.skylight[2]);
    result(text);
}

// the direction texel (x, y) rotated by a texture rotation; z stays
void rotatedirection(uint8_t *t, int rotation)
{
    int x = t[0], y = t[1];
    switch(rotation)
    {
        case 1:
            t[0] = uint8_t(y);
            t[1] = uint8_t(255 - x);
            break;
        case 2:
            t[0] = uint8_t(255 - x);
            t[1] = uint8_t(255 - y);
            break;
        case 3:
            t[0] = uint8_t(255 - y);
            t[1] = uint8_t(x);
            break;
        case 4: t[0] = uint8_t(255 - x); break;
        case 5: t[1] = uint8_t(255 - y); break;
    }
}

void fixcelldirs(octcube *cells)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        if(c.children)
        {
            fixcelldirs(c.children);
            continue;
        }
        if(!hasownsurfaces(c)) continue;
        for(int o = 0; o < 6; o++)
        {
            const facesurface &s = c.ext->surfaces[o];
            int page = s.lmid - lightmapfirstid;
            // only a colour page whose next page is its direction partner, and only inside the page
            if(!lightmappages.inrange(page) || !lightmappages.inrange(page + 1)) continue;
            if(lightmappages[page].kind != lmbumpcolour || lightmappages[page + 1].kind != lmbumpdir) continue;
            if(s.x + s.w > lightmapsize || s.y + s.h > lightmapsize) continue;
            bakeslotinfo slot = bakehook.slotinfo(c.texture[o]);
            if(!slot.rotation || !(slot.shadertype & 1)) continue;
            uint8_t *texels = lightmappages[page + 1].texels;
            for(int y = s.y; y < s.y + s.h; y++)
                for(int x = s.x; x < s.x + s.w; x++) rotatedirection(texels + (y * lightmapsize + x) * 3, slot.rotation);
        }
    }
}

int installedhooks = (installlightinghooks(), 0);
} // namespace

int lightprecision = registerintvar("lightprecision", 1, 32, 1024, &lightprecision, lightprecisionchanged, 0);
int lighterror = registerintvar("lighterror", 1, 8, 16, &lighterror, lighterrorchanged, 0);
int bumperror = registerintvar("bumperror", 1, 3, 16, &bumperror, bumperrorchanged, 0);
int lightlod = registerintvar("lightlod", 0, 0, 10, &lightlod, lightlodchanged, 0);
int worldlod = registerintvar("worldlod", 0, 0, 1, &worldlod, worldlodchanged, 0);
int ambient = registerintvar("ambient", 1, 25, 64, &ambient, ambientchanged, 0);
int mmskylight = registerintvar("mmskylight", 0, 1, 1, &mmskylight, nullptr, 0);
int blurlms = registerintvar("blurlms", 0, 0, 2, &blurlms, nullptr, identmapsetting);
int blurskylight = registerintvar("blurskylight", 0, 0, 2, &blurskylight, nullptr, identmapsetting);
int edgetolerance = registerintvar("edgetolerance", 1, 4, 8, &edgetolerance, nullptr, 0);
int adaptivesample = registerintvar("adaptivesample", 0, 1, 1, &adaptivesample, nullptr, 0);
int patchnormals = registerintvar("patchnormals", 0, 0, 1, &patchnormals, nullptr, 0);

std::atomic<bool> lighttimerflag(false);
uint8_t lightabortflag = 0;

bakehooks bakehook = defaultbakehooks;
static int bakehookwired =
    wiretable("bakehook", &bakehook, &defaultbakehooks, sizeof(bakehook), bakehookwiring, { WIRINGSLOT(bakehooks, slotinfo) });
void resetbakehooks() { bakehook = defaultbakehooks; }

namespace
{
int calclightreg = registercommand("calclight", calclightcommand, "i");
int patchlightreg = registercommand("patchlight", patchlightcommand, "i");
int skylightreg = registercommand("skylight", skylightcommand, "sss");
} // namespace

bool setlightmapquality(int quality)
{
    static const int table[6][3] = { { 0, 0, 0 }, { 1, 1, 0 }, { 1, 2, 0 }, { 1, 3, 0 }, { 1, 3, 1 }, { 1, 3, 2 } };
    if(quality < -2 || quality > 3) return false;
    shadowrays = table[quality + 2][0];
    aalevel = table[quality + 2][1];
    mapmodelshadows = table[quality + 2][2];
    return true;
}

uint32_t lighttimertick(uint32_t interval, void *)
{
    lighttimerflag.store(true, std::memory_order_relaxed);
    return interval;
}

bool lightpoll()
{
    if(!lighttimerflag.load(std::memory_order_relaxed)) return true;
    if(lightabortflag) return false;
    lightprogress();
    if(activeprogress().escapepressed())
    {
        lightabortflag = 1;
        return false;
    }
    lighttimerflag.store(false, std::memory_order_relaxed);
    return true;
}

void checklightabort()
{
    if(activeprogress().escapepressed()) lightabortflag = 1;
    else if(!lightabortflag) lighttimerflag.store(false, std::memory_order_relaxed);
}

void drawbakeprogress(float fraction, const char *text) { drawprogressbar(fraction, text, 0, nullptr, 0); }

void lightprogress()
{
    float fraction1 = cubearraycount > 0 ? float(bakeprogress.visited) / cubearraycount : 0;
    fixedstring label1, label2;
    fixedformat(label1, "%d%%", int(fraction1 * 100));
    int lightmaps, lumels;
    pagesums(lightmaps, lumels);
    float fraction2 = lightmappages.count ? float(bakeprogress.texelbase + lumels) / (lightmappages.count * 262144.0f) : 0;
    fixedformat(label2, "%d textures %d%% utilized", lightmappages.count, int(fraction2 * 100));
    if(lightsetting("hwtexsize", 0) >= lightmapsize)
    {
        if(!lightpreviewtex) lightpreviewtex = lightmapgl.createtexture(lightmapsize, lightmapsize, nullptr, true);
        int last = -1;
        if(!lightabortflag)
            for(int i = lightmappages.count - 1; i >= 0; i--)
                if(lightmappages[i].kind != lmbumpdir)
                {
                    last = i;
                    break;
                }
        if(last >= 0)
        {
            if(!(bakeprogress.refreshes % 4))
                lightmapgl.filltexture(lightpreviewtex, lightmapsize, lightmapsize, lightmappages[last].texels, true);
            bakeprogress.refreshes++;
        }
    }
    drawprogressbar(fraction1, label1, fraction2, label2, bakeprogress.refreshes ? lightpreviewtex : 0);
}

void calclight(int quality)
{
    if(!setlightmapquality(quality))
    {
        consolemsg(linekinderror, "valid range for calclight quality is -2..3");
        return;
    }
    maphook.loadingscreen("computing lightmaps... (esc to abort)", nullptr, nullptr);
    remipoctants(true);
    releasepreview();
    discardlightmaps();
    clearcellsurfaces(octroot);
    bakeprogress = { 0, 0, 0 };
    starttimer();
    uint32_t t0 = SDL_GetTicks();
    computesmoothnormals();
    lightprogress();
    lightoctree(octroot, 0, 0, 0, worldspan / 2);
    resetnormalhash();
    uint32_t t1 = SDL_GetTicks();
    stoptimer();
    for(int i = 0; i < lightmappages.count; i++)
    {
        if(lightmappages[i].kind == lmbumpdir) lightmappages[i].unlitx = lightmappages[i].unlity = -1;
        else findunlittexel(i);
    }
    if(!ineditmode) closelightmappages();
    int lightmaps, lumels;
    pagesums(lightmaps, lumels);
    finishbake();
    if(lightabortflag) consoleinfo("calclight aborted");
    else
        consoleinfo("generated %d lightmaps using %d%% of %d textures (%.1f seconds)", lightmaps, usedpercent(lumels),
                    lightmappages.count, (t1 - t0) / 1000.0f);
}

void patchlight(int quality)
{
    if(!ineditmode)
    {
        consolemsg(linekinderror, "operation only allowed in edit mode");
        return;
    }
    if(!setlightmapquality(quality))
    {
        consolemsg(linekinderror, "valid range for patchlight quality is -2..3");
        return;
    }
    maphook.loadingscreen("patching lightmaps... (esc to abort)", nullptr, nullptr);
    releasepreview();
    freelightmaptextures();
    int lightmaps0, lumels0;
    pagesums(lightmaps0, lumels0);
    bakeprogress = { 0, 0, -lumels0 };
    starttimer();
    if(patchnormals) drawbakeprogress(0, "computing normals...");
    uint32_t t0 = SDL_GetTicks();
    if(patchnormals) computesmoothnormals();
    lightprogress();
    lightoctree(octroot, 0, 0, 0, worldspan / 2);
    if(patchnormals) resetnormalhash();
    uint32_t t1 = SDL_GetTicks();
    stoptimer();
    finishbake();
    int lightmaps, lumels;
    pagesums(lightmaps, lumels);
    if(lightabortflag) consoleinfo("patchlight aborted");
    else
        consoleinfo("patched %d lightmaps using %d%% of %d textures (%.1f seconds)", lightmaps - lightmaps0,
                    usedpercent(lumels - lumels0), lightmappages.count, (t1 - t0) / 1000.0f);
}

void lightoctree(octcube *cells, int x, int y, int z, int size)
{
    if(!cells || !lightpoll()) return;
    bakeprogress.visited++;
    for(int i = 0; i < 8; i++)
    {
        int cx = x + (i & 1) * size, cy = y + ((i >> 1) & 1) * size, cz = z + ((i >> 2) & 1) * size;
        octcube &c = cells[i];
        if(c.children) lightoctree(c.children, cx, cy, cz, size / 2);
        if(lightabortflag) return;
        if(!c.children && !iscellempty(c)) lightcell(c, cx, cy, cz, size);
    }
}

void lightcell(octcube &c, int x, int y, int z, int size)
{
    if(c.ext && c.ext->surfaces)
    {
        for(int o = 0; o < 6; o++)
            if(c.ext->surfaces[o].lmid >= lightmapfirstid) return;
        releasesurfaces(c);
        releasenormals(c);
    }
    uint16_t fixed[8][3];
    bool visible[6];
    uint8_t mask = exposedfacecorners(c, x, y, z, size, fixed, visible);
    int origin[3] = { x, y, z };
    float fcorners[8][3] = {};
    for(int i = 0; i < 8; i++)
        if(mask & (1 << i))
            for(int a = 0; a < 3; a++) fcorners[i][a] = float(origin[a] & ~4095) + fixed[i][a] / 8.0f;
    for(int o = 0; o < 6; o++)
    {
        if(!visible[o]) continue;
        if(!lightpoll()) return;
        if(!c.texture[o]) continue;
        bakeslotinfo slot = bakehook.slotinfo(c.texture[o]);
        fvec3 corners[4], normals[4], second[3], planenormals[2];
        int planecount = 1;
        int box[4] = { x, y, z, size };
        cubeextra *e = c.ext;
        if(e && (e->mergedfaces & (1 << o)))
        {
            if(!(e->mergeorigins & (1 << o)) || !e->merges) continue;
            int index = __builtin_popcount(e->mergeorigins & ((1 << o) - 1));
            const facerect &r = e->merges[index];
            if(r.ulow >= r.uhigh || r.vlow >= r.vhigh) continue;
            uint16_t v[4][3];
            float plane[4];
            facespanbounds(c, o, origin, size, r, v, plane);
            int level = facefitlevel(o, origin, size, r, v);
            planenormals[0] = fvec3(plane[0], plane[1], plane[2]);
            if(planenormals[0].iszero()) continue;
            for(int k = 0; k < 4; k++)
            {
                for(int a = 0; a < 3; a++) corners[k][a] = float(origin[a] & ~4095) + v[k][a] / 8.0f;
                normals[k] = smoothednormalat(origin, v[k], planenormals[0]);
            }
            int edge = 1 << level;
            box[0] = x & ~(edge - 1);
            box[1] = y & ~(edge - 1);
            box[2] = z & ~(edge - 1);
            box[3] = edge;
        }
        else
        {
            float planes[2][4];
            planecount = planesforface(c, o, fcorners, planes);
            if(!planecount) continue;
            for(int p = 0; p < planecount; p++) planenormals[p] = fvec3(planes[p][0], planes[p][1], planes[p][2]);
            int idx[4];
            for(int k = 0; k < 4; k++)
            {
                idx[k] = facecornerindex(c, o, k);
                corners[k] = fvec3(fcorners[idx[k]][0], fcorners[idx[k]][1], fcorners[idx[k]][2]);
            }
            if(planecount == 1)
                for(int k = 0; k < 4; k++) normals[k] = smoothednormalat(origin, fixed[idx[k]], planenormals[0]);
            else
            {
                fvec3 fold = (planenormals[0] + planenormals[1]).normalize();
                normals[1] = smoothednormalat(origin, fixed[idx[1]], planenormals[0]);
                normals[0] = second[0] = smoothednormalat(origin, fixed[idx[0]], fold);
                normals[2] = second[1] = smoothednormalat(origin, fixed[idx[2]], fold);
                normals[3] = second[2] = smoothednormalat(origin, fixed[idx[3]], planenormals[1]);
            }
        }
        const fvec3 *bent = planecount == 2 ? second : nullptr;
        bool lit = gatherfacelights(box[0], box[1], box[2], box[3], corners, normals, bent);
        if(!lit && !(slot.shadertype & 3)) continue;
        currentlumels.kind = lmplain;
        lumelorient = o;
        lumelrotation = slot.rotation;
        if(slot.shadertype & 3)
        {
            if(slot.shadertype & 1) currentlumels.kind = lmbumpcolour;
            allocnormals(c);
            for(int k = 0; k < 4; k++)
            {
                const fvec3 &n = bent && k == 3 ? second[2] : normals[k];
                for(int a = 0; a < 3; a++) c.ext->normals->normals[o][k][a] = uint8_t(int((n[a] + 1) * 255 * 0.5f));
            }
        }
        const uint8_t *sky = worldheader.skylight;
        if(!facelights1.count && !facelights2.count && sky[0] <= ambient && sky[1] <= ambient && sky[2] <= ambient) continue;
        uint8_t texcoords[8];
        if(!setupsurfacelightmap(planecount, planenormals, corners, normals, bent, texcoords)) continue;
        if(!lightpoll()) return;
        if(!hasownsurfaces(c)) allocsurfaces(c);
        facesurface &s = c.ext->surfaces[o];
        s.w = uint8_t(currentlumels.w);
        s.h = uint8_t(currentlumels.h);
        memcpy(s.texcoords, texcoords, 8);
        placesurfacelightmap(currentlumels.kind, s);
    }
}

void fixrotatedlightdirs()
{
    if(octroot) fixcelldirs(octroot);
}

void installlightinghooks()
{
    maphook.invalidatelightcache = invalidatelightcache;
    maphook.shadeentity = shadeentity;
    maphook.clearlighting = clearlighting;
    maphook.refreshlighting = refreshlighting;
    maphook.fixrotatedlightdirs = fixrotatedlightdirs;
}
