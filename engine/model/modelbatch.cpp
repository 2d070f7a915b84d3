// Model batching and batched occlusion queries.
#include "engine/model/modelbatch.h"
#include "engine/model/animation.h"
#include "engine/model/dynshadow.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/renderframe.h"
#include "engine/render/shaderparams.h"
#include "engine/render/worldpass.h"
#include <algorithm>

// Queues model instances in per-model lists and draws them later, so that one begin/end bracket of
// a model serves many instances. A batch is opened, records are added under whichever query is
// attached, and the queue is then drawn group by group or all at once. Both ways of drawing end in
// drawbatchrecord, which turns a record's flags into animation bits. The lists, the attachment
// store and the attached query are shared by all these steps, so a batch must be open before
// records are added.
int modelbatchcount = -1;

namespace
{
// made once and kept to the end (reused by every batch), so what they hold stays reachable
growarray<modelbatchlist *> &batchlists = *new growarray<modelbatchlist *>;
growarray<tagattachment> &attachmentstore = *new growarray<tagattachment>;
queryslot *currentmodelquery = nullptr;

// a translucent record set aside for the sorted pass
struct translucentrecord
{
    model *m;
    // Points into a list's record array, so no record may be added or removed between collecting
    // these and the end of the sorted pass.
    modelbatchrecord *b;
    float distance;
};
growarray<translucentrecord> &translucents = *new growarray<translucentrecord>;

fvec3 camerapos()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}
// Records hold an index, not a pointer, because the store may move its items as it grows.
tagattachment *attachmentsof(const modelbatchrecord &b) { return b.attachment >= 0 ? &attachmentstore[b.attachment] : nullptr; }
} // namespace

bool fartonearcmp(float a, float b) { return a > b; }

void openmodelbatch()
{
    // The lists keep their old records here; addbatchrecord empties each one when it is claimed.
    modelbatchcount = 0;
    attachmentstore.setcount(0);
    currentmodelquery = nullptr;
}

void attachmodelquery(queryslot *q) { currentmodelquery = q; }

modelbatchrecord &addbatchrecord(model *m)
{
    modelbatchlist *l = nullptr;
    // A batchindex may be left over from an earlier batch, so it counts only if it is below
    // modelbatchcount and that list names this model. With one list in use, an old index of 2
    // fails the range test and the model claims list 1.
    if(m->batchindex >= 0 && m->batchindex < modelbatchcount && batchlists[m->batchindex]->m == m) l = batchlists[m->batchindex];
    else
    {
        if(modelbatchcount >= batchlists.count) batchlists.append(new modelbatchlist);
        l = batchlists[modelbatchcount];
        l->records.setcount(0);
        l->m = m;
        m->batchindex = modelbatchcount++;
    }
    modelbatchrecord &b = l->records.add();
    // The array's slots are reused, so the reset clears what an earlier record left; attachment
    // starts at -1.
    b = modelbatchrecord();
    b.query = currentmodelquery;
    return b;
}

int storeattachments(const tagattachment *attachments)
{
    if(!attachments) return -1;
    // With 3 entries stored, a list of two attachments and its ending record returns 3 and leaves
    // 6.
    int first = attachmentstore.count;
    for(const tagattachment *a = attachments;; a++)
    {
        attachmentstore.add() = *a;
        if(!a->name) break;
    }
    return first;
}

int queuedbatchrecords()
{
    int n = 0;
    for(int i = 0; i < modelbatchcount; i++) n += batchlists[i]->records.count;
    return n;
}

void drawbatchrecord(model *m, modelbatchrecord &b)
{
    tagattachment *attachments = attachmentsof(b);
    int animcode = b.animcode;
    if(wantsdynshadow(b.flags) && !reflecting && refractionside() != 1)
    {
        fvec3 centre;
        float radius;
        instancesphere(m, attachments, b.pos, b.yaw, false, centre, radius);
        drawdynshadow(b.lightdir, m, animcode, b.pos, centre, radius, b.yaw, b.pitch, b.speed, b.basetime, b.d, b.flags,
                      attachments);
        // Tested after the shadow is drawn, so an instance wholly at or above reflectz loses its
        // body but keeps its shadow: centre.z 20 and radius 5 give 15, skipped when reflectz is
        // 12.
        if((b.flags & mdlcullfrustum) && refractionside() == -1 && centre.z - radius >= reflectz) return;
    }
    if(inshadowpass)
    {
        queueshaderenv("shadowintensity", false, 1, shadowintensity(animcode, b.basetime), 0, 0, 0);
        animcode |= animshadowpass;
    }
    else
    {
        if(b.flags & mdltranslucent) animcode |= animtranslucent;
        if(b.flags & mdlfullbright) animcode |= animfullbright;
    }
    m->drawposed(animcode, b.speed, b.basetime, b.pos, b.yaw, b.pitch, b.d, attachments, b.lightcolour, b.lightdir);
}

void flushmodelquery()
{
    queryslot *q = currentmodelquery;
    if(!q) return;
    int lists = 0;
    for(int i = 0; i < modelbatchcount; i++)
    {
        growarray<modelbatchrecord> &r = batchlists[i]->records;
        // Records of the attached query are the newest, so looking at each list's last one is
        // enough.
        if(r.count && r[r.count - 1].query == q) lists++;
    }
    currentmodelquery = nullptr;
    if(lists == 0)
    {
        q->samples = 0;
        return;
    }
    // The records keep their query, and flushmodelbatches begins and ends it around them.
    if(lists == 1) return;
    beginquery(q);
    int lowest = -1;
    for(int i = 0; i < modelbatchcount; i++)
    {
        modelbatchlist *l = batchlists[i];
        if(!l->records.count || l->records[l->records.count - 1].query != q) continue;
        l->m->beginbatchdraw();
        while(l->records.count && l->records[l->records.count - 1].query == q)
        {
            // Copied because the record is taken off its list before it is drawn.
            modelbatchrecord b = l->records[l->records.count - 1];
            l->records.setcount(l->records.count - 1);
            if(b.attachment >= 0 && (lowest < 0 || b.attachment < lowest)) lowest = b.attachment;
            drawbatchrecord(l->m, b);
        }
        l->m->endbatchdraw();
    }
    endquery();
    // The group's attachments were stored last, so cutting back to its lowest index frees them and
    // keeps those of earlier records.
    if(lowest >= 0) attachmentstore.setcount(lowest);
}

void flushmodelbatches()
{
    if(modelbatchcount <= 0)
    {
        modelbatchcount = -1;
        return;
    }
    translucents.setcount(0);
    fvec3 eye = camerapos();
    for(int i = 0; i < modelbatchcount; i++)
    {
        modelbatchlist *l = batchlists[i];
        queryslot *current = nullptr;
        bool begun = false;
        for(int j = 0; j < l->records.count; j++)
        {
            modelbatchrecord &b = l->records[j];
            if(b.query != current)
            {
                if(current) endquery();
                current = b.query;
                if(current) beginquery(current);
            }
            // A translucent record waits for the sorted pass unless its query belongs to another
            // owner; then it is drawn here, inside the query it shares with its group.
            if((b.flags & mdltranslucent) && !(current && current->owner != b.d))
            {
                translucentrecord &t = translucents.add();
                t.m = l->m;
                t.b = &b;
                t.distance = b.pos.dist(eye);
                continue;
            }
            if(!begun)
            {
                l->m->beginbatchdraw();
                begun = true;
            }
            drawbatchrecord(l->m, b);
        }
        if(current) endquery();
        if(begun) l->m->endbatchdraw();
    }
    if(translucents.count)
    {
        // Being stable, the sort leaves records at equal distance in queue order, which keeps
        // those of one model together and saves begin/end switches.
        std::stable_sort(translucents.items, translucents.items + translucents.count,
                         [](const translucentrecord &a, const translucentrecord &b)
                         { return fartonearcmp(a.distance, b.distance); });
        model *last = nullptr;
        queryslot *current = nullptr;
        for(int i = 0; i < translucents.count; i++)
        {
            translucentrecord &t = translucents[i];
            if(t.m != last)
            {
                if(last) last->endbatchdraw();
                t.m->beginbatchdraw();
                last = t.m;
            }
            if(t.b->query != current)
            {
                if(current) endquery();
                current = t.b->query;
                if(current) beginquery(current);
            }
            drawbatchrecord(t.m, *t.b);
        }
        if(current) endquery();
        if(last) last->endbatchdraw();
    }
    modelbatchcount = -1;
}
