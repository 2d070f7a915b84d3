// Skeletal skinning on the CPU: a generated md5 snake (a chain of 24 bones, rings of 16 vertices
// every 2 units, each ring weighted to its two nearest bones) posed for 64 distinct blended frames
// and skinned into the 32-byte layout, per pose: posebones, the set transforms and skinvertices.
// Reference in the same run: a plain loop over the same vertices and weights that blends the weighted
// bones' matrices and transforms position and normal. Figures in bone-vertex pairs (weights applied)
// per second, for matrices and for dual quaternions.
#include "bench/benchreport.h"
#include "engine/model/md5.h"
#include "engine/model/modelconfig.h"
#include "engine/core/clocks.h"
#include "tools/md5writer.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const int bones = 24, rings = 96, around = 16, frames = 30, poses = 64, rounds = 20;

float sink = 0;

// every distinct pose skinned once
double oursrun(skelmodel::skelmeshgroup *g, unsigned char *dest)
{
    skeleton *s = g->skel;
    skinlimits lim;
    double start = now();
    for(int round = 0; round < rounds; round++)
    {
        clearposecache(s);
        gametime++;
        for(int p = 0; p < poses; p++)
        {
            partpose pose[maxanimparts];
            pose[0].frame1 = p % frames;
            pose[0].frame2 = (p + 1) % frames;
            pose[0].t = (p % 7) / 7.0f;
            int k = posebones(s, pose, 0, fvec3(0, -1, 0), lim);
            blendsetpose bp;
            computesettransforms(g, bp, s->posecache[k]);
            skinvertices(g, dest, s->posecache[k], &bp, true, false);
            sink += dest[p % 64];
            delete[] bp.quats;
            delete[] bp.matrices;
        }
    }
    return now() - start;
}

// the plain blend: per vertex, the weighted sum of its bones' matrices, then position and normal
double referencerun(skelmodel::skelmeshgroup *g, const std::vector<fmatrix3x4> &bonemats, unsigned char *dest)
{
    double start = now();
    for(int round = 0; round < rounds; round++)
        for(int p = 0; p < poses; p++)
        {
            const fmatrix3x4 *frame = &bonemats[size_t(p % frames) * bones];
            for(int mi = 0; mi < g->meshes.count; mi++)
            {
                skelmodel::skelmesh *m = g->skelmeshat(mi);
                for(int j = 0; j < m->numverts; j++)
                {
                    const skelvertex &v = m->verts[j];
                    const blendset &b = g->blendsets[v.blend];
                    fmatrix3x4 t = zeromatrix();
                    for(int k = 0; k < 4 && b.weights[k] != 0; k++) addscaledmatrix(t, frame[b.bones[k]], b.weights[k]);
                    fvec3 pos = t.transform(v.pos), n = rotatebymatrix(t, v.norm);
                    unsigned char *out = dest + size_t(m->voffset + j) * 32;
                    memcpy(out, &pos, 12);
                    memcpy(out + 20, &n, 12);
                }
            }
            sink += dest[p % 64];
        }
    return now() - start;
}
} // namespace

int main()
{
    md5column c = md5snake(bones, rings, around, frames);
    std::string mesh = writemd5mesh(c.joints, c.meshes), animtext = writemd5anim(c.anim);
    skelmodel::skelmeshgroup *g = new skelmodel::skelmeshgroup;
    attachskeleton(g, nullptr);
    if(!parsemd5mesh(g, mesh.data(), mesh.size(), "snake.md5mesh") ||
       !parsemd5anim(g, animtext.data(), animtext.size(), "snake.md5anim") || !prepareskeleton(g->skel))
    {
        fprintf(stderr, "the generated snake did not load\n");
        return 1;
    }
    skeleton *s = g->skel;
    s->usegpuskel = false;
    s->usematskel = true;
    assignsetindices(g, 0);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    buildskelvertexlists(g, true, false, verts, indices);
    long long weights = 0;
    for(int mi = 0; mi < g->meshes.count; mi++)
        for(int j = 0; j < g->skelmeshat(mi)->numverts; j++) weights += g->blendsets[g->skelmeshat(mi)->verts[j].blend].count();
    std::vector<fmatrix3x4> bonemats(size_t(frames) * bones);
    for(size_t i = 0; i < bonemats.size(); i++) bonemats[i] = s->framebones[i % (size_t(s->numframes) * bones)].tomatrix();
    std::vector<unsigned char> reference(verts.count);
    double pairs = double(weights) * rounds * poses;
    char what[96];
    for(int dq = 0; dq < 2; dq++)
    {
        matskel = dq ? 0 : 1;
        double ours = 1e9, ref = 1e9;
        for(int i = 0; i < 3; i++)
        {
            ours = std::min(ours, oursrun(g, verts.items));
            ref = std::min(ref, referencerun(g, bonemats, reference.data()));
        }
        snprintf(what, sizeof(what), "CPU skinning, %s (%d bones, %d vertices)", dq ? "dual quaternions" : "matrices", bones,
                 rings * around);
        report(what, pairs / ours, pairs / ref, "bone-vertex pairs/s: posed and skinned / plain matrix blend");
    }
    clearposecache(s);
    delete g;
    return sink == 12345.0f ? 2 : 0;
}
