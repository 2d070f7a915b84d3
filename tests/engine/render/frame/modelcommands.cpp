// Test-only commands of the model test program (the test game module, whose game objects these
// commands make): "testinstance name x y z yaw flags" adds an instance drawn through
// drawmodelinstance in every 3D pass, "testlight x y z" gives the last one a light from that
// direction (else the light hooks' light), "testattach name tag" attaches a model at one of its
// tags, "clearinstances" drops them all.
#include "engine/core/ident.h"
#include "engine/model/animation.h"
#include "engine/model/modelinstance.h"
#include "tests/support/testgame.h"
#include <string>
#include <vector>

namespace
{
struct testinstancerecord
{
    std::string name;
    fvec3 pos, lightdir;
    float yaw;
    int flags;
    instancelight light;
    std::string attached, tag;
    tagattachment attachments[2];
};
std::vector<testinstancerecord> instances;

void drawinstances()
{
    for(testinstancerecord &t : instances)
    {
        tagattachment *a = nullptr;
        if(!t.attached.empty())
        {
            t.attachments[0].name = t.attached.c_str();
            t.attachments[0].tag = t.tag.c_str();
            t.attachments[0].animcode = animallframes | animloop;
            t.attachments[1] = tagattachment();
            a = t.attachments;
        }
        instancelight *l = nullptr;
        if(!t.lightdir.iszero())
        {
            t.light.colour = fvec3(1, 1, 1);
            t.light.direction = t.lightdir;
            l = &t.light;
        }
        drawmodelinstance(l, t.name.c_str(), animallframes | animloop, t.pos, t.yaw, 0, t.flags, nullptr, a, 0, 0);
    }
}

void testinstance(const char *name, float *x, float *y, float *z, float *yaw, int *flags)
{
    testinstancerecord t;
    t.name = name;
    t.pos = fvec3(*x, *y, *z);
    t.yaw = *yaw;
    t.flags = *flags;
    instances.push_back(t);
    testgameobjects = drawinstances;
}
int testinstancereg = registercommand("testinstance", testinstance, "sffffi");

void testlight(float *x, float *y, float *z)
{
    if(!instances.empty()) instances.back().lightdir = fvec3(*x, *y, *z);
}
int testlightreg = registercommand("testlight", testlight, "fff");

void testattach(const char *name, const char *tag)
{
    if(instances.empty()) return;
    instances.back().attached = name;
    instances.back().tag = tag;
}
int testattachreg = registercommand("testattach", testattach, "ss");

void clearinstances() { instances.clear(); }
int clearinstancesreg = registercommand("clearinstances", clearinstances, "");
} // namespace
