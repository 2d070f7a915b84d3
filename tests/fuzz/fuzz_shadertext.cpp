// Shader source rewriting over hostile sources (shader definitions come from map and model scripts):
// the first bytes choose the settings and the split of the rest into a vertex and a fragment source.
// Every form must be made without reading or writing outside the texts.
#include <cstdint>
#include <cstring>
#include <string>
// the rewriting is plain text code in the windowed renderer's folder, which the fuzz build leaves out
#include "engine/render/shadertext.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 4) return 0;
    variantcontext c;
    c.glsl = data[0] & 1;
    c.emulatefog = (data[0] >> 1) & 1;
    c.atidphbug = (data[0] >> 2) & 1;
    c.smoothshadowmappeel = (data[0] >> 3) & 1;
    c.hasfbo = (data[0] >> 4) & 1;
    c.minimizedynlighttcusage = (data[0] >> 5) & 1;
    c.maxtexcoords = 1 + data[1] % 16;
    c.reserveshadowmaptc = data[2] % 4;
    c.reservedynlighttc = (data[2] >> 2) % 4;
    std::string text((const char *)data + 4, size - 4);
    // the split byte is the vertex source's share of the text in 255ths
    size_t split = text.size() * data[3] / 255;
    std::string vs = text.substr(0, split), ps = text.substr(split);
    shadertext nvs, nps;
    makewatertext(c, c.reservedynlighttc, vs.c_str(), ps.c_str(), nvs, nps);
    makeshadowmaptext(c, vs.c_str(), ps.c_str(), nvs, nps);
    dynlightplan plan;
    if(plandynlights(c, c.reservedynlighttc, vs.c_str(), ps.c_str(), plan))
        for(int k = 1; k <= 5; k++) makedynlighttext(c, plan, k, vs.c_str(), ps.c_str(), nvs, nps);
    int tc, comp;
    findfreetexcoordcomponent(vs.c_str(), tc, comp);
    return 0;
}
