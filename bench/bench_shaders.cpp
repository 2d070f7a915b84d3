// Shader source rewriting speed: every generated form of the standard world shader (water, shadow
// map, one to five dynamic lights) made from its assembly and GLSL sources, against the reference of
// copying the same sources as many times into new texts in the same run.
#include <cstdio>
#include <cstring>
#include <string>
#include "bench/benchreport.h"
#include "common/files.h"
// the rewriting is plain text code in the windowed renderer's folder, which the headless build leaves out
#include "engine/render/shadertext.cpp"

// the sources of one definition of stdworld in the standard shader file
static bool readpair(const std::string &cfg, const char *head, std::string &vs, std::string &ps)
{
    size_t at = cfg.find(head);
    if(at == std::string::npos) return false;
    size_t a = cfg.find('[', at), b = cfg.find("\n] [", a), c = cfg.find("\n]\n", b + 3);
    if(a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    vs = cfg.substr(a + 2, b + 1 - (a + 2));
    ps = cfg.substr(b + 5, c + 1 - (b + 5));
    return true;
}

int main()
{
    char *text = readwholefile(QM_SOURCE_DIR "/data/stdshader.cfg");
    if(!text)
    {
        fprintf(stderr, "no data/stdshader.cfg\n");
        return 1;
    }
    std::string cfg = text;
    delete[] text;
    std::string vs[2], ps[2];
    if(!readpair(cfg, "shader 0 stdworld [", vs[0], ps[0]) || !readpair(cfg, "shader 4 stdworld [", vs[1], ps[1]))
    {
        fprintf(stderr, "stdworld not found\n");
        return 1;
    }
    const int rounds = 20000;
    size_t made = 0, bytes = 0;
    double t0 = now();
    for(int r = 0; r < rounds; r++)
        for(int form = 0; form < 2; form++)
        {
            variantcontext c;
            c.glsl = form == 1;
            shadertext nvs, nps;
            if(makewatertext(c, 0, vs[form].c_str(), ps[form].c_str(), nvs, nps))
            {
                made++;
                bytes += nvs.length() + nps.length();
            }
            if(makeshadowmaptext(c, vs[form].c_str(), ps[form].c_str(), nvs, nps))
            {
                made++;
                bytes += nvs.length() + nps.length();
            }
            dynlightplan plan;
            if(plandynlights(c, 0, vs[form].c_str(), ps[form].c_str(), plan))
                for(int k = 1; k <= 5; k++)
                    if(makedynlighttext(c, plan, k, vs[form].c_str(), ps[form].c_str(), nvs, nps))
                    {
                        made++;
                        bytes += nvs.length() + nps.length();
                    }
        }
    double t1 = now();
    // the reference: the same number of new texts, each a plain copy of the two sources
    size_t copies = 0, copied = 0;
    size_t perround = made / rounds;
    double t2 = now();
    for(int r = 0; r < rounds; r++)
        for(size_t i = 0; i < perround; i++)
        {
            const std::string &v = vs[i % 2], &p = ps[i % 2];
            char *a = new char[v.size() + 1], *b = new char[p.size() + 1];
            memcpy(a, v.c_str(), v.size() + 1);
            memcpy(b, p.c_str(), p.size() + 1);
            copied += strlen(a) + strlen(b);
            delete[] a;
            delete[] b;
            copies++;
        }
    double t3 = now();
    report("variant texts made per second (vs copying)", made / (t1 - t0), copies / (t3 - t2), "texts/s");
    printf("(%zu forms, %zu bytes written; %zu bytes copied)\n", made, bytes, copied);
    return 0;
}
