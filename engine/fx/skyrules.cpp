/*
 * Works out both sky answers from the arguments alone; span divides in each, so it must not be 0.
 */
#include "engine/fx/skyrules.h"

bool skyfirstrule(int explicitfaces, bool skytex, bool editing, bool sparkly, double skyarea, int span)
{
    if(explicitfaces && (skytex || editing)) return true;
    return sparkly && skyarea / (6.0 * double(span) * double(span)) < 0.9;
}

float skyclipfraction(int h, float z, int span) { return h ? (h - z) * 0.5f / span + 0.5f : 0; }
