// Model batching: while a batch is open, drawmodelinstance queues records per model instead of
// drawing; the map-model pass groups a geometry chunk's instances under one occlusion query
// (attachmodelquery, flushmodelquery), and flushmodelbatches draws the rest model by model, with
// translucent instances last, far to near. Lists, records and the attachment store are kept from
// frame to frame, so a steady frame batches without allocating.
#pragma once
#include "common/growarray.h"
#include "engine/model/model.h"

struct queryslot;
struct dynbody;

// one queued instance
struct modelbatchrecord
{
    fvec3 pos, lightcolour, lightdir;
    int animcode = 0;
    float yaw = 0, pitch = 0, speed = 0;
    int basetime = 0;
    int flags = 0;
    dynbody *d = nullptr;
    int attachment = -1;        // first attachment in the store, -1 none
    queryslot *query = nullptr; // the occlusion query the instance is drawn inside
};
struct modelbatchlist
{
    model *m = nullptr;
    growarray<modelbatchrecord> records;
};

// lists in use; -1 while batching is closed
extern int modelbatchcount;

void openmodelbatch();
// the query the next records are drawn inside (none: no query)
void attachmodelquery(queryslot *q);
// the model's list's new record, its query the attached one
modelbatchrecord &addbatchrecord(model *m);
// copies an attachment list (ending record included) into the store: its first index, -1 for none
int storeattachments(const tagattachment *attachments);
// closes the group of the attached query: drawn now inside it when it spans several models, left
// for flushmodelbatches with one, its result 0 samples with none
void flushmodelquery();
// draws everything queued and closes batching
void flushmodelbatches();
// draws one queued instance (its dynamic shadow first)
void drawbatchrecord(model *m, modelbatchrecord &b);
// the translucent pass's order: the larger camera distance first
bool fartonearcmp(float a, float b);
// the queued records of the open batch (tests)
int queuedbatchrecords();
