// Map entities: the records every entity starts with, their links into the octree cells their boxes
// touch, attachments between partners, and the editor's entity selection. The game module owns the
// entity list and allocates the records (icliententities); the engine keeps the links.
#pragma once
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"
#include "common/fixedstring.h"

struct octcube;
struct geomchunk;

// entity type codes; 8 and up belong to the game module
enum enttype
{
    entnone = 0,
    entlight = 1,
    entmapmodel = 2,
    entplayerstart = 3,
    entenvmap = 4,
    entparticles = 5,
    entsound = 6,
    entspotlight = 7,
    entgamefirst = 8
};

// the 24-byte entity record of the map file
struct mapentity
{
    fvec3 position;
    int16_t attrib1, attrib2, attrib3, attrib4, attrib5;
    uint8_t type;     // enttype
    uint8_t reserved; // carried through map files; new entities hold 0
};
static_assert(sizeof(mapentity) == 24, "map entity record is 24 bytes in map files");

// the in-memory entity; the game module derives its own records from it (released with delete)
struct worldentity : mapentity
{
    bool spawned = false;            // the game's flag; cleared on creation and load
    bool inoctree = false;           // linked into the octree
    bool drawpending = false;        // picked by the map-model pass and not drawn yet
    uint8_t trigstate = 0;           // trigger state of a triggered map model (0 rest .. 4 gone)
    fvec3 lightcolour;               // light at the entity, stored by the lighting code
    fvec3 lightdir;                  // direction of that light
    int32_t gamevalue = -1;          // the game module's value
    int32_t lasttrigger = 0;         // gametime of the last trigger change, 0 not recently
    worldentity *attached = nullptr; // partner entity; the link is mutual

    worldentity();
    virtual ~worldentity() {}
};

// entities linked into one cell
struct cubeentlinks
{
    growarray<int> mapmodels;     // indices of the map models linked here
    growarray<int> others;        // indices of every other entity linked here
    void *query = nullptr;        // occlusion query of the map-model pass; reset when the lists change
    cubeentlinks *next = nullptr; // list link of the map-model pass
    int distance = 0;             // distance of the map-model pass
    int origin[3];                // the cell's box
    int size;
    int bbmin[3], bbmax[3]; // box of the linked map models clipped to the cell (inverted when none)
};

// settings of the world unit
extern int octaentsize;  // smallest cell size entities are linked at
extern int entselradius; // half-size of the box of entities other than map models
extern int entediting;   // entity editing switched on in edit mode
extern int attachradius; // largest distance at which an entity attaches to a partner
extern bool ineditmode;  // the local player is editing (written by the editor, read everywhere)
// settings of the map editor, registered here
extern int entselsnap, entmovingshadow, showentradius, entitysurf, entmoving, entautoviewdist, entdrop;
extern void (*entmovinghook)(); // the editor's change hook of entmoving (null: none)

// entity selection of the editor, in selection order
extern growarray<int> entselection;
extern bool entundonext; // set by every selection change: the next entity edit starts a new undo step

// the entity list: the game module's when one is active, else the engine's own
growarray<worldentity *> &entitylist();
// a new entity from the game module (or a plain one), not yet in the list
worldentity *createworldentity();
// the game module's name of a type ("" when it has none)
const char *entitykindname(int type);

// a new entity at position; local: map models and player starts shift the values up one and take the camera yaw
worldentity *newentity(bool local, const fvec3 &position, int type, int v1, int v2, int v3, int v4);
// the highest entity index an edit from the network may name (the server's item limit)
const int maxeditentityindex = 10000;
// a peer's entity edit: the entity at index takes the position, type and values (unlinked, changed, linked
// again, attached anew when the type changed); an index beyond the list first fills it with empty entities
// up to it. Nothing is reported back to the game. Refused with a console message (false) when the index lies
// outside 0..maxeditentityindex or the game has no name for the type. local: a new map model or player
// start shifts its values up and takes the camera yaw, as newent does
bool applyentedit(int index, const fvec3 &position, int type, int v1, int v2, int v3, int v4, bool local = false);
// the box (centre offset, half-extents) of a map model's model turned by its yaw; false for other entities
// and for a model that cannot be found
bool entitymodelbox(const worldentity &e, fvec3 &centre, fvec3 &radius);
// type whose name is name; 0 with an error when none
int findenttype(const char *name);
// first entity of type from start on (wrapping), with attrib1 == a1 and attrib2 == a2 when those are >= 0
int seekentity(int type, int start, int a1, int a2);
// box of an entity in whole units; false for type 0
bool entitybounds(const worldentity &e, int origin[3], int size[3]);
// "@name" or "@name: label" shown above entities while editing
fixedstring entitylabeltext(worldentity &e);
// clears both ends of the entity's attachment
void detachentity(worldentity &e);

// links (flags bit 0 set) or unlinks an entity; bit 1 refreshes chunk bounds at once (editing)
void setentinoctree(int flags, int index);
// the recursive step of setentinoctree over one array of 8 cells
void linkentincells(int flags, int index, octcube *cells, const int arrayorigin[3], int childsize, const int boxorigin[3],
                    const int boxsize[3], int leafsize, geomchunk *inherited);
void linkallentities();
// unlinks every entity listed in the cell and frees its link record
void freecubeentlinks(octcube &cell);
// attaches a spotlight or game entity to its nearest free partner within attachradius
void linknearestent(worldentity &e);
void attachallentities();
// releases every entity of the list from the end (world reset)
void releaseallentities();

// selection
bool anyentselected();
void entcancel();
void addentselection(int index);
// true when the index was added, false when it was removed
bool toggleentselection(int index);
// a selection box (origin, size in grid units, grid) contains the point, bounds included
bool selectioncontains(const int origin[3], const int size[3], int grid, const fvec3 &p);
// true (refuse) outside edit mode (with an error) or when entity editing is off
bool noentedit();
// entity undo payload: per selected entity its index and a copy of its record; empty when nothing is selected
struct entundorecord
{
    int32_t index;
    mapentity ent;
};
bool snapshotentundo(growarray<entundorecord> &out);
