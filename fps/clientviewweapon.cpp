// The first-person weapon: the viewed player's weapon model in front of the camera, swaying with its
// movement, playing its firing animation after a shot, blue or red where teams are told apart.
#include <cmath>
#include "engine/world/entities.h"
#include "fps/client.h"

// animcode values of the view models: the firing animation once, the idle one looped
enum
{
    animgunshoot = 18,
    animgunidleloop = 0x113
};

void fpsclient::drawviewweapon()
{
    if(!hudgun || ineditmode) return;
    fpsactor *d = hudactor();
    // the selected weapon comes from the network: the monsters' weapons (and anything else) have no view model
    if(!d || d->lifestate == bodyediting || isspectator(d) || !isplayerweapon(d->selectedweapon)) return;
    const weaponinfo &w = weapontable[d->selectedweapon];

    int anim = animgunidleloop, basetime = 0;
    float speed = 0;
    // a switch right after a shot shows the idle animation: the shot was another weapon's
    if(d->lastaction && d->selectedweapon == d->lastattackweapon && framemillis - d->lastaction < w.attackdelay)
    {
        anim = animgunshoot;
        basetime = d->lastaction;
        speed = w.attackdelay / 17.0f;
    }

    fvec3 pos = d->pos;
    if(hudgunsway)
    {
        fvec3 f;
        dirfromangles(d->yaw, d->pitch, 1, 0, f);
        float s = std::min(4.0f, sqrtf(d->velocity.x * d->velocity.x + d->velocity.y * d->velocity.y));
        f = f * s;
        float k = swaytime / 115.0f, a = sinf(k) / 100, c = cosf(k) / 100;
        pos.x = swayvector.x - f.y * a + d->pos.x;
        pos.y = f.x * a + swayvector.y + d->pos.y;
        pos.z = swayvector.z - fabsf(s * c) + d->pos.z;
    }

    fixedstring name;
    fixedformat(name, "hudguns/%s", w.modelfolder);
    bool teams = modehasteams(activemode);
    if(teamhudguns && (teams || modehastargets(activemode) || render.teamskins))
    {
        bool own = d == localactor || (teams && !strcmp(d->team.text, localactor->team.text));
        name.append(own ? "/blue" : "/red");
    }
    // world and dynamic lighting, never culled, no shadow
    gameservices().drawmodelinstance(nullptr, name.text, anim, pos, d->yaw + 90, d->pitch, mdllight, nullptr, nullptr, basetime,
                                     speed);
}
