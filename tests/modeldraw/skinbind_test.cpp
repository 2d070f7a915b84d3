// Skin binding against the recording GL shim: meshes sharing a texture bind it once per batch.
#include <gtest/gtest.h>
#include "tests/support/glrecorder.h"
#include "engine/model/modeldraw.h"
#include "engine/render/texrecord.h"

TEST(skinbind, twomeshesofonetexturebinditonceperbatch)
{
    glrecording rec;
    texrecord wood;
    wood.kind = teximage;
    wood.bpp = 24;
    wood.gltex = 7;
    modelskin a, b;
    a.texture = b.texture = &wood;
    partpose p;
    for(int path : {0, 2})
    {
        renderpath = path;
        rec.clear();
        beginbatchdraw();
        bindskin(a, p);
        bindskin(b, p);
        EXPECT_EQ(rec.count("bindtexture"), 1) << rec.describe();
        endbatchdraw();
        // a new batch has forgotten it
        beginbatchdraw();
        bindskin(b, p);
        EXPECT_EQ(rec.count("bindtexture"), 2) << rec.describe();
        endbatchdraw();
    }
    renderpath = 0;
}
