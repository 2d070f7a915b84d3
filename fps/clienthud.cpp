// The game HUD and the crosshair choice: what is drawn where. The pictures themselves go through the
// HUD drawing of the engine's client services, which the program does with immediate-mode GL.
#include <algorithm>
#include "engine/core/ident.h"
#include "engine/world/entities.h"
#include "engine/world/raycast.h"
#include "fps/client.h"

static const char *const hudimage = "packages/hud/items.png";

fpsactor *fpsclient::followedplayer()
{
    if(!remoteactors.inrange(followcn)) return nullptr;
    fpsactor *d = remoteactors[followcn];
    return d && !isspectator(d) ? d : nullptr;
}

fpsactor *fpsclient::hudactor()
{
    if(intvarvalue("thirdperson")) return localactor;
    if(!isspectator(localactor)) return localactor;
    return followedplayer();
}

// one icon of the grid of 6 x 2, as a 120 x 120 quad standing on the HUD row
static void hudicon(int left, int column, int row)
{
    gameservices().hudimage(hudimage, (float)left, 1650, (float)left + 120, 1770, column / 6.0f, row / 2.0f, (column + 1) / 6.0f,
                            (row + 1) / 2.0f);
}

void fpsclient::drawgamehud(int w, int h)
{
    if(h <= 0) return;
    int wide = w * 1800 / h, narrow = w * 900 / h;
    if(isspectator(localactor))
    {
        fpsactor *f = followedplayer();
        const char *name = f ? displayname(f) : " ";
        int pw, ph, sw, sh, nw, nh;
        gameservices().hudspace(wide, 1800);
        gameservices().hudmeasure("  ", pw, ph);
        gameservices().hudmeasure("SPECTATOR", sw, sh);
        // the name is copied: measuring may not touch it, but displayname's buffer is shared
        fixedstring shown(name);
        gameservices().hudmeasure(shown.text, nw, nh);
        int a = std::max(ph, sh), b = std::max(ph, nh);
        gameservices().hudtext("SPECTATOR", wide - sw - pw, 1650 - a - b);
        if(f) gameservices().hudtext(shown.text, wide - nw - pw, 1650 - b);
    }
    fpsactor *d = hudactor();
    // a spectator following nobody sees only the mode radars of the capture modes
    if(!d || isspectator(d))
    {
        if(modehasbases(activemode) || modehasflags(activemode))
        {
            gameservices().hudspace(wide, 1800);
            drawmoderadar(localactor, w, h);
        }
        return;
    }
    if(d->lifestate == bodyediting) return;
    bool alive = d->lifestate != bodydead;
    // the selected weapon comes from the network: only a player's weapon has ammunition and an icon
    bool weapon = isplayerweapon(d->selectedweapon);

    gameservices().hudspace(narrow, 900);
    fixedstring number;
    fixedformat(number, "%d", alive ? d->health : 0);
    gameservices().hudtext(number.text, 90, 822);
    if(alive)
    {
        if(d->armour)
        {
            fixedformat(number, "%d", d->armour);
            gameservices().hudtext(number.text, 390, 822);
        }
        if(weapon)
        {
            fixedformat(number, "%d", d->ammo[d->selectedweapon]);
            gameservices().hudtext(number.text, 690, 822);
        }
    }

    gameservices().hudspace(wide, 1800);
    gameservices().hudblend(false);
    hudicon(20, 3, 0);
    if(alive)
    {
        if(d->armour) hudicon(620, std::clamp(d->armourkind, 0, 2), 0);
        if(weapon)
        {
            if(d->selectedweapon == gunpistol) hudicon(1220, 4, 0);
            else hudicon(1220, d->selectedweapon, 1);
        }
    }
    gameservices().hudblend(true);
    drawmoderadar(d, w, h);
}

void fpsclient::drawmoderadar(fpsactor *d, int w, int h)
{
    if(modehasbases(activemode)) capture.drawcaptureradar(d, w, h);
    else if(modehasflags(activemode)) ctfmode.drawctfradar(d, w, h);
    // the hunt is the local player's own: following another player shows no assassin radar
    else if(modehastargets(activemode) && d == localactor) assassinmode.drawradar(w, h);
}

int fpsclient::crosshairchoice(float &r, float &g, float &b)
{
    fpsactor *d = hudactor();
    if(!d) return -1;
    if(d->lifestate == bodydead || d->lifestate == bodyspectator) return -1;
    if(d->lifestate != bodyalive) return 0;
    int crosshair = 0;
    if(lasthit && framemillis - lasthit < hitcrosshair) crosshair = 2;
    else if(teamcrosshair)
    {
        dynbody *aimed = nullptr;
        float nearest = 1e16f;
        for(int i = 0; i < dynentcount(); i++)
        {
            dynbody *o = dynentbyindex(i);
            if(!o || o == d || o->lifestate != bodyalive || !segmenthitsent(o, d->pos, aimpoint)) continue;
            float dist = o->pos.dist(d->pos);
            if(dist < nearest)
            {
                nearest = dist;
                aimed = o;
            }
        }
        if(aimed && aimed->bodyrole == bodyplayer && modehasteams(activemode) &&
           !strcmp(((fpsactor *)aimed)->team.text, d->team.text))
        {
            crosshair = 1;
            r = g = 0;
        }
    }
    if(d->weaponwait)
    {
        r *= 0.5f;
        g *= 0.5f;
        b *= 0.5f;
        return crosshair;
    }
    if(crosshair) return crosshair;
    if(ineditmode || modeisinsta(activemode)) return 0;
    if(d->health <= 25)
    {
        r = 1;
        g = b = 0;
    }
    else if(d->health <= 50)
    {
        r = 1;
        g = 0.5f;
        b = 0;
    }
    return 0;
}

const char *fpsclient::crosshairpath(int n)
{
    return n == 1 ? "data/teammate.png" : n == 2 ? "data/hit.png" : "data/crosshair.png";
}
