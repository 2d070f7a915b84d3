// Building the vertex lists of a static md5 mesh at the format's limits (65,535 triangle corners): a
// sheet of 104 x 105 quads whose every quad has vertices of its own (43,680 vertices, 21,840
// triangles, 65,520 corners), merged into the 11,130 distinct ones. Reference in the same run: the vertex meshes' merge (md3, obj) of the same
// sheet. Figures in corners per second.
#include "bench/benchreport.h"
#include "engine/model/md5.h"
#include "engine/model/skelmodel.h"
#include "engine/model/vertbuffers.h"
#include "engine/model/vertmodel.h"
#include <cstdio>
#include <string>

namespace
{
// Times one step, turning triangle corners into a list of distinct vertices, on two meshes of the
// same geometry: an md5mesh text that is generated and then parsed, and a vertex mesh filled in
// directly. Each builder runs over its mesh for the same number of rounds, and only those loops
// lie inside the timed spans. The two sheet makers must keep the same corner numbering, positions
// and texture coordinates, or the ratio no longer compares equal work.
const int across = 104, down = 105, quadcount = across * down, verts = quadcount * 4, corners = quadcount * 6, rounds = 5;

std::string sheetmesh()
{
    std::string text = "MD5Version 10\nnumJoints 1\njoints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n}\nmesh {\n";
    std::string v, t, w;
    char line[160];
    for(int q = 0; q < quadcount; q++)
    {
        int qx = q % across, qy = q / across;
        for(int c = 0; c < 4; c++)
        {
            // The low bit of c steps across and the high bit steps down, so neighbouring quads
            // meet at equal coordinates: corner 3 of quad 0 (vertex 3) and corner 0 of quad 105
            // (vertex 420) both land on x 1, y 1. These repeats are what the merge has to find.
            int x = qx + (c & 1), y = qy + (c >> 1), i = q * 4 + c;
            snprintf(line, sizeof(line), "\tvert %d ( %g %g ) %d 1\n", i, x / float(across), y / float(down), i);
            v += line;
            // Each vertex has a single full weight on the root joint, which sits unrotated at the
            // origin, so this offset is the final position and equals the one sheetgroup sets.
            snprintf(line, sizeof(line), "\tweight %d 0 1 ( %d %d 0 )\n", i, x * 4, y * 4);
            w += line;
        }
        snprintf(line, sizeof(line), "\ttri %d %d %d %d\n\ttri %d %d %d %d\n", 2 * q, q * 4, q * 4 + 1, q * 4 + 3, 2 * q + 1,
                 q * 4, q * 4 + 3, q * 4 + 2);
        t += line;
    }
    return text + "\tnumverts " + std::to_string(verts) + "\n" + v + "\tnumtris " + std::to_string(quadcount * 2) + "\n" + t +
           "\tnumweights " + std::to_string(verts) + "\n" + w + "}\n";
}

// the same sheet as a one-frame vertex mesh
vertmodel::vertmeshgroup *sheetgroup()
{
    vertmodel::vertmeshgroup *g = new vertmodel::vertmeshgroup;
    g->numframes = 1;
    vertmodel::vertmesh *m = new vertmodel::vertmesh;
    m->numverts = verts;
    m->numtris = quadcount * 2;
    m->verts = new framevertex[verts];
    m->tcverts = new meshtexcoord[verts];
    m->tris = new meshtriangle[m->numtris];
    for(int q = 0; q < quadcount; q++)
    {
        int qx = q % across, qy = q / across;
        for(int c = 0; c < 4; c++)
        {
            int x = qx + (c & 1), y = qy + (c >> 1), i = q * 4 + c;
            m->verts[i].pos = fvec3(x * 4.0f, y * 4.0f, 0);
            m->verts[i].norm = fvec3(0, 0, 1);
            m->tcverts[i].u = x / float(across);
            m->tcverts[i].v = y / float(down);
        }
        // The highest vertex number is 43,679, so the 16-bit casts lose nothing; a sheet of more
        // than 65,536 vertices would wrap here.
        m->tris[2 * q] = { { uint16_t(q * 4), uint16_t(q * 4 + 1), uint16_t(q * 4 + 3) } };
        m->tris[2 * q + 1] = { { uint16_t(q * 4), uint16_t(q * 4 + 3), uint16_t(q * 4 + 2) } };
    }
    g->meshes.append(m);
    return g;
}
} // namespace

int main()
{
    std::string text = sheetmesh();
    skelmodel::skelmeshgroup *skel = new skelmodel::skelmeshgroup;
    attachskeleton(skel, nullptr);
    if(!parsemd5mesh(skel, text.data(), text.size(), "sheet.md5mesh") || !prepareskeleton(skel->skel))
    {
        fprintf(stderr, "bench_md5static: the sheet did not load\n");
        return 1;
    }
    vertmodel::vertmeshgroup *vert = sheetgroup();
    growarray<unsigned char> built;
    growarray<uint16_t> indices;
    double start = now();
    for(int r = 0; r < rounds; r++) buildskelvertexlists(skel, true, false, built, indices);
    double ours = rounds * double(corners) / (now() - start);
    int merged = skel->vertexcount;
    int count = 0;
    start = now();
    for(int r = 0; r < rounds; r++) buildvertexlists(vert, true, false, built, indices, count);
    double reference = rounds * double(corners) / (now() - start);
    // The grid has 105 x 106 points, so both counts should come to 11,130.
    printf("%d corners of %zu bytes of md5mesh merged into %d vertices (vertex mesh: %d)\n", corners, text.size(), merged, count);
    report("static md5 corners merged per second", ours, reference, "md5 static merge vs vertex-mesh merge");
    delete skel;
    delete vert;
    return 0;
}
