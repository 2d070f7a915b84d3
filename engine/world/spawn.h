// Spawn point choice (cycling through the map's player starts) and the deepening of a new world's top
// levels so that no leaf is larger than 4096 units.
#pragma once

struct physbody;
struct octcube;

extern int spawncycleindex; // player start chosen last by the cycle (-1 none yet)
extern int spawnwarmup;     // calls left that advance the cycle 7 steps instead of a random 1..10

// the next player start after index start with attrib2 == tag (any when tag < 0), wrapping; -1 none
int nextplayerstart(int start, int tag);
// puts the body at a player start (forced: that entity index; tag: team) or the world's centre;
// the position goes through maphook.placebody; returns the entity index used, -1 for the centre
int choosespawnpoint(physbody *body, int forced, int tag);
// gives leaves above 4096 units children (solid below a non-empty cell) down to that size
void deepenroot(octcube *cells, int size);
