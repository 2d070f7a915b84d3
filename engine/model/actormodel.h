// Drawing players, monsters and role-playing characters: drawactormodel puts a body's model in the
// pose actorpose.h chooses and hands it to drawmodelinstance.
#pragma once
#include "engine/model/actorpose.h"
#include "engine/model/model.h"

struct dynbody;

// draws a body's model with its attachments (times in gametime milliseconds)
void drawactormodel(dynbody *d, const char *name, tagattachment *attachments, int attackanimcode, int attackwindow,
                    int lastaction, int lastpain, float extradepth);
