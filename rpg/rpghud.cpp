// The rpg client's drawing slots: the HUD, the first-person view model (the sword or the fist), the objects in the scene with their
// ground offsets and health meters, the queue of the object windows and the player window.
#include "rpg/rpghud.h"
#include <climits>
#include <cmath>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/model/animation.h"
#include "engine/world/entities.h"
#include "engine/world/raycast.h"
#include "rpg/rpgclient.h"
#include "rpg/rpgwindows.h"

const char *const rpghudimage = "packages/hud/hud_rpg.png", *const rpghudbar = "packages/hud/hbar.png";

namespace
{
// animations of the models (numbers of the animation table)
enum
{
    animpunch = 7,
    animgunshoot = 18,
    animgunidle = 19,
    animmapmodel = 23
};
// modeldrawflags: world and dynamic light; culled by frustum, distance and occlusion, world light
const int fistflags = 0x40, thingflags = 0x47;
const int barwidth = 193, barleft = 130;

// an object's window stands in the world above its body. The GUI builds it later in the frame, when a
// script run from another window may already have deleted the object: the window then shows nothing.
struct objectwindow : g3d_callback
{
    rpgobjset *set = nullptr;
    rpgobj *obj = nullptr;
    fvec3 origin;
    void fillwindow(g3d_gui &g, bool layout) override
    {
        for(int i = 0; i < set->worldobjs.length(); i++)
            if(set->worldobjs[i] == obj)
            {
                obj->fillwindow(g, layout);
                return;
            }
    }
};
// this frame's windows; the GUI keeps their origins until the next frame's queue
struct windowlist
{
    growarray<objectwindow *> list;
    void clear()
    {
        while(!list.empty()) delete list.pop();
    }
    ~windowlist() { clear(); }
} framewindows;
} // namespace

int rpgbarlength(int value, int cap)
{
    if(cap <= 0 || value <= 0) return 0;
    long long w = (long long)value * barwidth / cap;
    return w > INT_MAX ? INT_MAX : int(w);
}

// The frame along the whole bottom edge, the bars in its slots, then the weapon's name on the frame's
// wood right of the slots (drawn last, so nothing covers it), where it clears the bars and the frame
// hides the fist behind it.
void rpgclient::drawgamehud(int w, int h)
{
    rpgobj *p = objects.playerobj;
    hudheight = h;
    gameservices().hudspace(w, h);
    gameservices().hudblend(true);
    float art = float(w < rpghudart ? w : rpghudart), artu = art / rpghudimagewidth;
    float top = float(h - rpghudframeheight);
    gameservices().hudimage(rpghudimage, 0, top, art, float(h), 0, 0, artu, 1);
    if(w > rpghudart) gameservices().hudimage(rpghudimage, art, top, float(w), float(h), artu, 0, 1, 1);
    if(p)
    {
        int hpw = rpgbarlength(p->hp, stateffect(maxhp, p->statvalue[maxhp]));
        int manaw = rpgbarlength(p->mana, stateffect(maxmana, p->statvalue[maxmana]));
        if(hpw) gameservices().hudquad(rpghudbar, barleft, float(h - 71), float(barleft + hpw), float(h - 54), 1, 0, 0, 0.5f);
        if(manaw) gameservices().hudquad(rpghudbar, barleft, float(h - 41), float(barleft + manaw), float(h - 24), 0, 0, 1, 0.5f);
    }
    // the text at half size, between the rows of the two bars
    gameservices().hudspace(2 * w, 2 * h);
    fixedstring text;
    fixedformat(text, "using: %s", objects.usingobj && objects.usingobj->objname ? objects.usingobj->objname : "(none)");
    // a long name in a narrow window moves left rather than run off the screen
    int textw = 0, texth = 0;
    gameservices().hudmeasure(text.text, textw, texth);
    int x = 2 * w - 16 - textw;
    gameservices().hudtext(text.text, x < 2 * rpghudtextx ? x : 2 * rpghudtextx, 2 * h - 107);
}

float rpgclient::hudtopfraction()
{
    return hudheight > rpghudframeheight ? float(hudheight - rpghudframeheight) / hudheight : 1.0f;
}

// the view model of the item in use: one lying in the world as "vwep/<name>" is held as
// "hudguns/<name>" (the sword); a spell, a potion or nothing leaves the fist
static const char *viewmodelof(const rpgobj *item, fixedstring &name)
{
    const char *world = item && item->modelname ? item->modelname : "";
    if(strncmp(world, "vwep/", 5) || !world[5]) return "hudguns/fist";
    fixedformat(name, "hudguns/%s", world + 5);
    return name.text;
}

void rpgclient::drawviewweapon()
{
    if(ineditmode) return;
    fixedstring held;
    const char *model = viewmodelof(objects.usingobj, held);
    bool striking = (long long)lastgametime - body.lastaction < 250;
    if(striking)
        gameservices().drawmodelinstance(nullptr, model, animgunshoot, body.pos, body.yaw + 90, body.pitch, fistflags, nullptr,
                                         nullptr, body.lastaction, 250.0f / 17);
    else
        gameservices().drawmodelinstance(nullptr, model, animgunidle | animloop, body.pos, body.yaw + 90, body.pitch, fistflags,
                                         nullptr, nullptr, 0, 0);
}

void rpgclient::drawgameobjects()
{
    if(gameservices().viewoutsideplayer())
        gameservices().drawactormodel(&body, "monster/ogro", nullptr, animpunch, 300, body.lastaction, 0, 0);
    for(int i = 0; i < objects.worldobjs.length(); i++)
    {
        rpgobj *o = objects.worldobjs[i];
        rpgbody *b = o ? o->body : nullptr;
        if(!b || !o->modelname) continue;
        if(o->ai == 0)
        {
            gameservices().drawmodelinstance(nullptr, o->modelname, animmapmodel | animloop, b->pos - fvec3(0, 0, b->eyelevel),
                                             b->yaw + 90, 0, thingflags, b, nullptr, 0, 0);
            continue;
        }
        float target = 0;
        if(b->contact >= contactslide)
            target = (octreeraycast(b->pos, fvec3(0, 0, -1), 2 * b->eyelevel, rayglass) - b->eyelevel) * 0.2f;
        b->groundoffset = target + b->groundoffset * 0.8f;
        gameservices().drawactormodel(b, o->modelname, nullptr, animpunch, 300, b->lastaction, 0, b->groundoffset);
        int cap = stateffect(maxhp, o->statvalue[maxhp]);
        if(o->hp < cap && cap > 0 && b->lifestate == bodyalive)
            gameservices().meter(b->pos + fvec3(0, 0, b->headroom + 4), float(o->hp) / cap, 17, 1);
    }
}

// An object's window stands 2 above its eye; one over an object closer than windowreach to the player
// across the ground would tower over the view and need him to look up to its buttons: it stands back
// on the line from his eye through that point, windowreach away, where it is seen just as far above
// the object's head but at the size it has at the opening distance
static const float windowreach = 30;
static fvec3 windowplace(const fvec3 &eye, const fvec3 &objecteye)
{
    fvec3 at = objecteye + fvec3(0, 0, 2), away = at - eye;
    float d = sqrtf(away.x * away.x + away.y * away.y);
    if(d <= 0 || d >= windowreach) return at;
    return eye + away * (windowreach / d);
}

void rpgclient::showgamemenus()
{
    framewindows.clear();
    for(int i = 0; i < objects.worldobjs.length(); i++)
    {
        rpgobj *o = objects.worldobjs[i];
        if(!o || !o->body || !o->windowopened) continue;
        objectwindow *w = new objectwindow;
        w->set = &objects;
        w->obj = o;
        w->origin = windowplace(body.pos, o->body->pos);
        framewindows.list.append(w);
        gameservices().queuewindow(w, w->origin, 0);
    }
    if(playerwindowopened) gameservices().queuewindow(this, playerwindowpos, guiplace2d);
}

void rpgclient::fillwindow(g3d_gui &g, bool layout)
{
    fillplayerwindow(objects, g, layout, playerwindowopened, &playerwindowtab, playerwindowpage);
}
