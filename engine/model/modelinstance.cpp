// Drawing one model instance: culling, the instance light, attachments, debugging boxes, the body's
// own occlusion query, and the draw itself or its record in the open model batch.
#include "engine/model/modelinstance.h"
#include "engine/model/animation.h"
#include "engine/model/dynshadow.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/glcaps.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/shadowmap.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/pvs.h"
#include <cmath>

// Decides whether and how one model instance is drawn in the current pass: normal view, water
// reflection or refraction, or shadow map. drawmodelinstance runs the culling tests first, then
// finds the light, resolves attachments, and either records the draw in the open batch or issues
// it. Bodies carry state between calls: the occluded count, the query pointer and the cached light
// are written by one call and read by later ones.
bool inwaterpass() { return reflecting || refractionside() != 0; }
// A reflectz of 1e15 or more counts as no water plane. The reflection pass also gives 0 here, so
// callers test reflecting separately.
int refractionside() { return reflectz < 1e15f && !reflecting ? reflectside : 0; }

bool wantsdynshadow(int flags)
{
    return (flags & (mdlshadow | mdldynshadow)) && !(shadowmap && renderpath != 0) && dynshadow != 0 && glhasstencil;
}

float shadowintensity(int animcode, int basetime)
{
    // Only animation number 1 fades: 250 ms after basetime gives 0.75, and from 1000 ms on the
    // result is 0.
    if((animcode & animnumbermask) != 1) return 1;
    float f = 1 - (gametime - basetime) / 1000.0f;
    return f > 0 ? f : 0;
}

// The attachment list ends at an entry with a null name. drawmodelinstance calls this before it
// resolves the names, so each attached pointer must already hold null or a model.
void instancesphere(model *m, tagattachment *attachments, const fvec3 &pos, float yaw, bool turned, fvec3 &centre, float &radius)
{
    fvec3 c, r;
    m->boundingbox(c, r);
    if(attachments)
        for(tagattachment *a = attachments; a->name; a++)
            if(a->attached) m->widenforattachment(0, c, r, *a);
    // The length of the half extents reaches the box corners: (3, 4, 12) gives 13. Turning about z
    // leaves it unchanged.
    radius = r.magnitude();
    if(turned)
    {
        // A centre offset of (1, 0) goes to (-1, 0) at yaw 0 and to (0, 1) at yaw 90.
        float angle = (-180 - yaw) * float(M_PI) / 180, co = cosf(angle), si = sinf(angle);
        c = fvec3(co * c.x - si * c.y, co * c.y + si * c.x, c.z);
    }
    centre = c + pos;
}

namespace
{
// the integer box of a sphere: corner trunc(centre - radius), size trunc(2 radius) + 1
void spherebox(const fvec3 &centre, float radius, int origin[3], int size[3])
{
    const float c[3] = { centre.x, centre.y, centre.z };
    for(int i = 0; i < 3; i++)
    {
        // Centre 10.5 with radius 2.2 gives origin 8 and size 5. The added one keeps the size at
        // least 1 for small radii.
        origin[i] = int(c[i] - radius);
        size[i] = int(2 * radius) + 1;
    }
}
fvec3 camerapos()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}
void nocolour()
{
    if(stockshadernotexture && renderpath != 0) useshader(stockshadernotexture);
}
void colourwritesback() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, reflectfading ? GL_FALSE : GL_TRUE); }
// the light of an instance: sampled where the instance stands, the dynamic lights added
void samplelight(const fvec3 &at, const fvec3 &dynat, fvec3 &colour, fvec3 &dir)
{
    // The order matters: the first call sets colour and direction, the second adds to them.
    modelhook.sumlightat(at, colour, dir, 0.4f);
    modelhook.sumdynlightsat(dynat, colour, dir);
}
} // namespace

void drawdynbodyquery(model *m, dynbody *d, const fvec3 &centre, float radius)
{
    (void)m;
    fvec3 eye = camerapos();
    // With the eye inside the box, or within one unit of it, no query is issued. The null pointer
    // makes the next frame treat the body as seen.
    float r = radius + 1;
    if(fabsf(eye.x - centre.x) < r && fabsf(eye.y - centre.y) < r && fabsf(eye.z - centre.z) < r)
    {
        d->query = nullptr;
        return;
    }
    queryslot *q = acquirequery(d);
    d->query = q;
    if(!q) return;
    nocolour();
    // Only the sample count is wanted, so the box must leave colour and depth untouched; both
    // masks are set back after endquery.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    beginquery(q);
    int origin[3], size[3];
    static const int zero[3] = { 0, 0, 0 };
    spherebox(centre, radius, origin, size);
    drawqueryboxfaces(origin, size, eye, 0, zero);
    endquery();
    colourwritesback();
    glDepthMask(GL_TRUE);
}

void drawbboxoutline(const fvec3 &centre, float below, float above, float xradius, float yradius)
{
    if(yradius <= 0) yradius = xradius;
    nocolour();
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    float x0 = centre.x - xradius, y0 = centre.y - yradius, z0 = centre.z - below;
    float x1 = centre.x + xradius, y1 = centre.y + yradius, z1 = centre.z + above;
    // two sides from the low corner, two from the opposite one
    const float sides[4][4] = { { x0, y0, x1, y0 }, { x0, y0, x0, y1 }, { x1, y1, x0, y1 }, { x1, y1, x1, y0 } };
    for(const auto &s : sides)
    {
        glBegin(GL_LINE_LOOP);
        glVertex3f(s[0], s[1], z0);
        glVertex3f(s[0], s[1], z1);
        glVertex3f(s[2], s[3], z1);
        glVertex3f(s[2], s[3], z0);
        glEnd();
    }
    extravertcount += 16;
    glEnable(GL_TEXTURE_2D);
}

void drawdynbodyboxes(dynbody *d, float xradius, float yradius, float yaw)
{
    nocolour();
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.5f, 0.5f, 0.5f);
    // At yaw 0 the turn is 90 degrees, which puts xradius along the world's y axis.
    float a = (yaw + 90) * float(M_PI) / 180, c = cosf(a), s = sinf(a);
    glBegin(GL_LINE_LOOP);
    for(int i = 0; i < 16; i++)
    {
        float e = i * 2 * float(M_PI) / 16, x = cosf(e) * xradius, y = sinf(e) * yradius;
        glVertex3f(d->pos.x + x * c - y * s, d->pos.y + y * c + x * s, d->pos.z);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void drawmodelinstance(instancelight *light, const char *name, int animcode, const fvec3 &pos, float yaw, float pitch, int flags,
                       dynbody *d, tagattachment *attachments, int basetime, float speed)
{
    // 1.
    if(inshadowpass && !(flags & (mdlshadow | mdldynshadow))) return;
    model *m = acquiremodel(name);
    if(!m) return;
    // 2.
    bool shadow = wantsdynshadow(flags);
    bool query = (flags & mdlquery) && glhasocclusion && occlusionqueries && oqfrags && oqdynent;
    bool water = inwaterpass();
    // When the culling block is skipped, these values go on to drawdynshadow as they are.
    fvec3 centre = pos;
    float radius = 0;
    // 3. culling
    if(flags & 0x3F)
    {
        instancesphere(m, attachments, pos, yaw, true, centre, radius);
        fvec3 eye = camerapos();
        float dist = (centre - eye).magnitude();
        if((flags & mdlculldistance) && dist > radius * maxmodelradiusdistance) return;
        if(flags & mdlcullfrustum)
        {
            int side = refractionside();
            if(reflecting || side == 1)
            {
                if(centre.z + radius <= reflectz) return;
            }
            else if(side == -1)
            {
                if(refractfogging && centre.z + radius < reflectz - waterfog) return;
                // An instance wholly above the plane is kept when it has a dynamic shadow to draw;
                // the model itself is then left out further down.
                if(!shadow && centre.z - radius >= reflectz) return;
            }
            if(water && dist - radius > reflectdist) return;
            int v = spherevisibility(radius, centre);
            if(v == cullfogged || v == culloutside) return;
            if(inshadowpass && !shadowmapcasts(centre, radius)) return;
        }
        if(!inshadowpass)
        {
            if(flags & mdlcullocclusion)
            {
                int origin[3], size[3];
                spherebox(centre, radius, origin, size);
                if(pvsoccluded(origin, size) || boxhiddenbychunks(origin, size))
                {
                    if(water || !d) return;
                    // The shadow pass drops bodies whose value is above 2. Water passes return
                    // before this, so they do not change the main view's state.
                    d->occluded = 3;
                    if(query) drawdynbodyquery(m, d, centre, radius);
                    return;
                }
            }
            // last frame's answer; one not back yet counts as seen rather than stalling the frame
            if(query && d && d->query && ((queryslot *)d->query)->owner == d && queryoccluded((queryslot *)d->query, true))
            {
                if(water) return;
                // Hidden query results count up to 2 and no further, so they alone do not reach
                // the 3 set above. A new box query must follow, because the undrawn model could
                // not otherwise show that it has come into view.
                if(d->occluded < 2) d->occluded++;
                drawdynbodyquery(m, d, centre, radius);
                return;
            }
        }
        else if(d)
        {
            // The shadow pass issues no queries; it relies on what the view passes stored in the
            // body.
            if((flags & mdlcullocclusion) && d->occluded > 2) return;
            if(query && d->occluded > 0 && d->query && queryoccluded((queryslot *)d->query, true)) return;
        }
        if(inshadowpass && !noteshadowcaster(centre, radius, radius)) return;
    }
    // 4. debugging boxes
    if(showboundingbox && !inshadowpass && !water)
    {
        if(d && showboundingbox == 1)
        {
            drawbboxoutline(d->pos, d->eyelevel, d->headroom, d->radius, d->radius);
            drawdynbodyboxes(d, d->boxhalfx, d->boxhalfy, d->yaw);
        }
        else
        {
            fvec3 c, r;
            m->boundingbox(c, r);
            if(showboundingbox == 1)
            {
                if(m->collideradius != 0)
                {
                    c.x = c.y = 0;
                    r.x = r.y = m->collideradius;
                }
                if(m->collideheight != 0) { c.z = r.z = m->collideheight * 0.5f; }
            }
            turnboundsbyyaw(c, r, int(yaw));
            drawbboxoutline(c + pos, r.z, r.z, r.x, r.y);
        }
    }
    // 5. the light
    fvec3 colour(1, 1, 1), dir(0, 0, 1);
    if(!inshadowpass)
    {
        if(!d)
        {
            if(flags & mdllight)
            {
                if(light)
                {
                    // Sampled once per gametime value; later calls at the same time reuse the
                    // stored light.
                    if(light->time != gametime)
                    {
                        samplelight(pos, pos, light->colour, light->direction);
                        light->time = gametime;
                    }
                    colour = light->colour;
                    dir = light->direction;
                }
                else samplelight(pos, pos, colour, dir);
            }
            else if(light)
            {
                colour = light->colour;
                dir = light->direction;
            }
        }
        else
        {
            // Reaching this point in the main view means no test hid the body, so the count starts
            // over.
            if(!water) d->occluded = 0;
            // References, so a fresh sample lands in the caller's light if given, else in the
            // body, and is reused until gametime changes.
            fvec3 &c = light ? light->colour : d->lightcolour, &l = light ? light->direction : d->lightdir;
            int &time = light ? light->time : d->lighttime;
            if((flags & mdllight) && time != gametime)
            {
                modelhook.sumlightat(d->pos, c, l, 0.4f);
                modelhook.sumdynlightsat(pos, c, l);
                if(activegameclient) activegameclient->adjustmodellight(d, c, l);
                time = gametime;
            }
            colour = c;
            dir = l;
        }
        // Added to the local copies, so the cached light does not grow with each draw.
        if(flags & mdldynlight) modelhook.sumdynlightsat(pos, colour, dir);
    }
    // 6. attachments
    if(attachments)
        for(tagattachment *a = attachments; a->name; a++) a->attached = acquiremodel(a->name);
    // 7.
    if(!d || water || inshadowpass) query = false;
    // 9. into the open batch
    if(modelbatchcount >= 0)
    {
        // An open batch takes a record in place of a draw. The flags go in unchanged, since the
        // animcode bits derived from them are set only in the immediate path.
        modelbatchrecord &b = addbatchrecord(m);
        b.pos = pos;
        b.lightcolour = colour;
        b.lightdir = dir;
        b.animcode = animcode;
        b.yaw = yaw;
        b.pitch = pitch;
        b.speed = speed;
        b.basetime = basetime;
        b.flags = flags;
        b.d = d;
        b.attachment = storeattachments(attachments);
        if(query)
        {
            b.query = acquirequery(d);
            d->query = b.query;
        }
        return;
    }
    // 8. at once
    m->beginbatchdraw();
    bool drawn = true;
    if(shadow && !reflecting && refractionside() != 1)
    {
        // The shadow needs the light direction found above. In refraction from above, an instance
        // wholly over the plane draws its shadow and nothing else.
        drawdynshadow(dir, m, animcode, pos, centre, radius, yaw, pitch, speed, basetime, d, flags, attachments);
        if((flags & mdlcullfrustum) && refractionside() == -1 && centre.z - radius >= reflectz) drawn = false;
    }
    if(drawn)
    {
        if(inshadowpass)
        {
            queueshaderenv("shadowintensity", false, 1, shadowintensity(animcode, basetime), 0, 0, 0);
            animcode |= animshadowpass;
        }
        else
        {
            if(flags & mdltranslucent) animcode |= animtranslucent;
            if(flags & mdlfullbright) animcode |= animfullbright;
        }
        queryslot *q = nullptr;
        if(query)
        {
            q = acquirequery(d);
            // This query counts the model's own samples, not a box's; the body keeps it for next
            // frame's test, and null means none was available.
            d->query = q;
            if(q) beginquery(q);
        }
        m->drawposed(animcode, speed, basetime, pos, yaw, pitch, d, attachments, colour, dir);
        if(q) endquery();
    }
    m->endbatchdraw();
}
