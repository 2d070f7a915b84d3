// The cooperative editing messages both sides read: the 13 selection integers in their wire order and
// the soundness checks the server applies before it relays an edit and each client before it replays one.
#pragma once
#include "common/packet.h"
#include "engine/edit/selection.h"

// entity indices an editing peer may name; an edit beyond the list creates the entities up to it
enum
{
    maxeditentities = 10000
};
// cells a peer's copy buffer may hold (every editor keeps one on every client)
enum
{
    maxremotecopycells = 1 << 16
};
// the world edge the server checks selections against: it never loads the map, so the largest
const int largestworldspan = 1 << 20;

// the selection's 13 integers: origin x, y, z; size x, y, z; grid; orientation; corner x, its extent,
// corner y, its extent; corner
void selectiontowire(const cubeselection &sel, int out[13]);
void readwireselection(bytecursor &p, cubeselection &sel);
// the selection of 13 integers a decoded message holds in that order
void selectionfromwire(const int in[13], cubeselection &sel);
// the fields of a cell edit message after its type: the selection, then up to two operation fields (0 when absent)
void readcelledit(bytecursor &p, int type, cubeselection &sel, int &arg1, int &arg2);

// an entity edit may be applied: the index below maxeditentities and a type the fps module knows
bool entityeditvalid(int index, int type);
// a cell edit message (msgpushfaces .. msgclearselection) may be replayed in a world of the edge span
bool celleditvalid(int type, const cubeselection &sel, int arg1, int arg2, int span);
