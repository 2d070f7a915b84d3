// The md5mesh and md5anim readers. Lines are tested in a fixed order, the first match deciding;
// every token is read with a width limit, and indices from the file are checked against the arrays
// they address: a damaged file is refused with a console line, never read past.
#include "engine/model/md5.h"
#include "engine/model/modelhooks.h"
#include "engine/core/console.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// the lines of a text, the last one also without a line end
struct linereader
{
    std::string text; // NUL-terminated copy: sscanf and strtof never run past it
    size_t at = 0;
    std::string line;

    linereader(const char *data, size_t length) : text(data, length) {}
    // The position moves past the line end, even when the last line has none: for "ab" it becomes
    // 3, one past the size, and the next call returns false. A carriage return stays in the line.
    bool next()
    {
        if(at >= text.size()) return false;
        size_t end = text.find('\n', at);
        if(end == std::string::npos) end = text.size();
        line.assign(text, at, end - at);
        at = end + 1;
        return true;
    }
    const char *c_str() const { return line.c_str(); }
    bool has(const char *s) const { return strstr(line.c_str(), s) != nullptr; }
    // Only a brace in the first column closes a block; an indented one is an ordinary line. An
    // empty line is fine, as index 0 of an empty std::string gives NUL.
    bool closes() const { return line[0] == '}'; }
    // the next float of the text after the current line, across lines; false when none follows
    bool nextfloat(float &out)
    {
        // The position may be one past the end after the last line, hence the min. strtof skips
        // white space, line ends included, and the position stops right behind the number, so a
        // following next() returns the rest of that line.
        const char *start = text.c_str() + std::min(at, text.size());
        char *end;
        out = strtof(start, &end);
        if(end == start) return false;
        at = end - text.c_str();
        return true;
    }
};

// the file's y axis is mirrored
fvec3 md5position(float x, float y, float z) { return fvec3(x, -y, z); }
// Mirroring y reverses the sense of rotations about x and z but not about y, so x and z change
// sign. The file gives three components; the fourth comes from completed.
fquat md5orientation(float x, float y, float z) { return fquat::completed(-x, y, -z); }

struct md5joint
{
    fvec3 pos;
    fquat orient;
};
struct md5weight
{
    // Kept as read: finishmesh compares it with the joints once the whole file is known.
    int joint;
    float bias;
    fvec3 pos;
};
struct md5vert
{
    float u, v;
    // The vertex owns the weights from start up to start + count in the mesh's weight array.
    unsigned short start, count;
};

// the mesh's data of the file while it is read
struct md5meshdata
{
    skelmodel::skelmesh *mesh;
    growarray<md5weight> weights;
    growarray<md5vert> verts;
};

enum
{
    // Bounds the array a single numweights line can ask for.
    maxmd5weights = 1 << 20
};

bool refuse(const char *name, const char *why)
{
    // Returning false lets callers report and fail in one expression.
    consoleinfo("md5: %s: %s", name, why);
    return false;
}

// a mesh block; false when the file is damaged
bool readmeshblock(linereader &r, md5meshdata &d, skelmodel::skelmeshgroup *g, const char *name)
{
    // The count lines create the arrays and the element lines fill them, so a count has to come
    // before its elements; a repeated count starts that array afresh. Elements whose index is
    // outside the array are skipped, leaving the zeroed entry. The block ends at its closing brace
    // or at the end of the text.
    skelmodel::skelmesh *m = d.mesh;
    while(r.next())
    {
        if(r.closes()) break;
        const char *l = r.c_str();
        int index, count;
        if(const char *at = strstr(l, "// meshes:"))
        {
            // The colon is certain to be found, as it is part of the text just matched.
            const char *s = strchr(at, ':') + 1;
            if(*s == ' ') s++;
            std::string n(s);
            while(!n.empty() && isspace((unsigned char)n.back())) n.pop_back();
            delete[] m->name;
            m->name = duplicatetext(n.c_str());
        }
        else if(r.has("shader"))
        {
            // The texture is whatever stands between the first two quotes; without both, or
            // without a loading model that has a part, the line changes nothing.
            const char *open = strchr(l, '"'), *close = open ? strchr(open + 1, '"') : nullptr;
            animmodel *model = loadingmd5;
            if(close && model && model->parts.count)
            {
                animmodel::part *p = model->parts.last();
                texrecord *fallback = modelhook.fallbacktexture();
                // The mesh is already in the group, so filling up to the mesh count makes the last
                // skin this mesh's. For the third mesh and one existing skin, two are added and
                // index 2 gets the texture.
                while(p->skins.count < g->meshes.count)
                {
                    modelskin &s = p->skins.add();
                    s.owner = p;
                    s.texture = s.masks = fallback;
                }
                fixedstring folder, file;
                fixedformat(folder, "packages/models/%s", model->name);
                // A longer name is cut to fit the buffer with its NUL.
                size_t n = std::min(size_t(close - open - 1), sizeof(file.text) - 1);
                memcpy(file.text, open + 1, n);
                file.text[n] = 0;
                p->skins.last().texture = modelhook.texture(joinpath(folder, file), 0, true, false);
            }
        }
        else if(sscanf(l, " numverts %d", &count) == 1)
        {
            if(count > maxskelvertices) return refuse(name, "more vertices than a mesh can hold");
            delete[] m->verts;
            // A negative count becomes zero, and the mesh is later dropped as empty.
            m->numverts = count > 0 ? count : 0;
            m->verts = m->numverts ? new skelvertex[m->numverts] : nullptr;
            d.verts.clear();
            // The file's vertices get the same length as m->verts, so one index test against
            // numverts covers both arrays.
            d.verts.growto(m->numverts);
            for(int i = 0; i < m->numverts; i++) d.verts.append(md5vert{ 0, 0, 0, 0 });
        }
        else if(sscanf(l, " numtris %d", &count) == 1)
        {
            if(count > maxskelvertices) return refuse(name, "more triangles than a mesh can hold");
            delete[] m->tris;
            m->numtris = count > 0 ? count : 0;
            m->tris = m->numtris ? new meshtriangle[m->numtris] : nullptr;
            for(int i = 0; i < m->numtris; i++) m->tris[i] = meshtriangle{ { 0, 0, 0 } };
        }
        else if(sscanf(l, " numweights %d", &count) == 1)
        {
            if(count > maxmd5weights) return refuse(name, "too many weights");
            d.weights.clear();
            for(int i = 0; i < count; i++) d.weights.append(md5weight{ 0, 0, fvec3() });
        }
        else
        {
            // Each pattern must match in full before its values are used; any other line is passed
            // over.
            md5vert v;
            float u, vv, bias, x, y, z;
            unsigned short a, b, c;
            int joint;
            if(sscanf(l, " vert %d ( %f %f ) %hu %hu", &index, &u, &vv, &v.start, &v.count) == 5)
            {
                if(index >= 0 && index < m->numverts)
                {
                    v.u = u;
                    v.v = vv;
                    d.verts[index] = v;
                }
            }
            else if(sscanf(l, " tri %d %hu %hu %hu", &index, &a, &b, &c) == 4)
            {
                if(index >= 0 && index < m->numtris) m->tris[index] = meshtriangle{ { a, b, c } };
            }
            else if(sscanf(l, " weight %d %d %f ( %f %f %f ) ", &index, &joint, &bias, &x, &y, &z) == 6)
            {
                if(index >= 0 && index < d.weights.count) d.weights[index] = md5weight{ joint, bias, fvec3(x, -y, z) };
            }
        }
    }
    return true;
}

// the four heaviest weights of a vertex, falling (ties keep file order), renormalised; none or a
// zero sum: bone 0 alone. widest: the highest joint kept
blendset vertexblend(const md5weight *w, int count, int &widest)
{
    // An insertion sort that holds at most four entries. Biases 0.1, 0.5, 0.2, 0.15, 0.05 leave
    // 0.5, 0.2, 0.15, 0.1; the last finds no place. Their sum is 0.95, so the first weight becomes
    // about 0.526.
    blendset b;
    int bones[4] = { 0, 0, 0, 0 }, kept = 0;
    for(int i = 0; i < count; i++)
    {
        int at = 0;
        while(at < kept && b.weights[at] >= w[i].bias) at++;
        if(at >= 4) continue;
        // With four entries held, the shift starts at the last slot and the lightest one falls off
        // the end.
        for(int k = std::min(kept, 3); k > at; k--)
        {
            b.weights[k] = b.weights[k - 1];
            bones[k] = bones[k - 1];
        }
        b.weights[at] = w[i].bias;
        bones[at] = w[i].joint;
        if(kept < 4) kept++;
    }
    float sum = 0;
    // All four slots are summed, which relies on a new blendset having zero weights in the unused
    // ones.
    for(int k = 0; k < 4; k++) sum += b.weights[k];
    widest = 0;
    // Written as a negation so that a NaN sum also takes the branch to bone 0.
    if(!(sum > 0) || !std::isfinite(sum))
    {
        b = blendset();
        b.weights[0] = 1;
        return b;
    }
    for(int k = 0; k < 4; k++)
    {
        b.weights[k] /= sum;
        // Joints with zero weight don't count, so a high index among them does not get the file
        // refused. The caller must test widest, because the next step cuts indices to a byte.
        if(b.weights[k] != 0) widest = std::max(widest, bones[k]);
        b.bones[k] = uint8_t(bones[k]);
    }
    return b;
}

// positions, blend sets and normals of a read mesh; false when its indices leave the arrays
bool finishmesh(md5meshdata &d, skelmodel::skelmeshgroup *g, const growarray<md5joint> &joints, const char *name)
{
    skelmodel::skelmesh *m = d.mesh;
    // Checked before anything else because the normals below index the vertices through these
    // corners.
    for(int i = 0; i < m->numtris; i++)
        for(int k = 0; k < 3; k++)
            if(m->tris[i].vert[k] >= m->numverts) return refuse(name, "a triangle names a vertex the mesh lacks");
    for(int i = 0; i < m->numverts; i++)
    {
        const md5vert &v = d.verts[i];
        // Both values are 16-bit, so the int sum cannot overflow. A vertex with no weights passes
        // and stays at the origin.
        if(int(v.start) + v.count > d.weights.count) return refuse(name, "a vertex's weights lie outside the weight array");
        skelvertex &sv = m->verts[i];
        // Position and normal are built up by adding, so they have to start from a fresh vertex.
        sv = skelvertex();
        sv.u = v.u;
        sv.v = v.v;
        const md5weight *w = d.weights.items + v.start;
        for(int k = 0; k < v.count; k++)
        {
            if(w[k].joint < 0 || w[k].joint >= joints.count) return refuse(name, "a weight names a joint the file lacks");
            const md5joint &j = joints[w[k].joint];
            // The weight's position is relative to its joint and is carried into model space here.
            // All the file's weights take part with their raw biases, while the blend set used for
            // animation keeps only four.
            sv.pos += (j.pos + j.orient.rotate(w[k].pos)) * w[k].bias;
        }
        int widest;
        blendset b = vertexblend(w, v.count, widest);
        // bone indices of blend sets are bytes
        if(widest > 255) return refuse(name, "a weighted joint past 255");
        int n = b.count();
        m->maxweights = std::max(m->maxweights, n);
        int found = -1;
        // Vertices with byte-identical bones and weights share one set, and uses counts them. Each
        // vertex is compared with the sets found so far, across all meshes of the group.
        for(int s = 0; s < g->blendsets.count && found < 0; s++)
        {
            const blendset &o = g->blendsets[s];
            if(!memcmp(o.bones, b.bones, 4) && !memcmp(o.weights, b.weights, sizeof(b.weights))) found = s;
        }
        if(found >= 0) g->blendsets[found].uses++;
        else
        {
            // Sets are tallied by their number of weights, n - 1 being the slot, so n must be at
            // least 1; vertexblend's full weight on bone 0 serves vertices that have no weights of
            // their own.
            g->blendcounts[n - 1]++;
            b.uses = 1;
            // Records the set's place at creation, from which the renumbering after the sort is
            // worked out.
            b.index = g->blendsets.count;
            found = g->blendsets.count;
            g->blendsets.append(b);
        }
        sv.blend = found;
    }
    for(int i = 0; i < m->numtris; i++)
    {
        const uint16_t *c = m->tris[i].vert;
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles pull a shared vertex's normal more strongly.
        fvec3 n = (m->verts[c[1]].pos - m->verts[c[0]].pos).cross(m->verts[c[2]].pos - m->verts[c[0]].pos);
        for(int k = 0; k < 3; k++) m->verts[c[k]].norm += n;
    }
    for(int i = 0; i < m->numverts; i++)
    {
        fvec3 &n = m->verts[i].norm;
        float len = n.magnitude();
        // a vertex no triangle uses, or only flat ones, faces up
        n = len > 0 && std::isfinite(len) ? n / len : fvec3(0, 0, 1);
    }
    return true;
}
} // namespace

// Lines are read in one pass that fills the joints and the raw mesh data; positions, blend sets
// and normals follow after the loop, when all joints are known. The group must already have its
// skeleton, which an earlier file may have filled. On failure the meshes made so far stay in the
// group for the caller to delete.
bool parsemd5mesh(skelmodel::skelmeshgroup *g, const char *text, size_t length, const char *name)
{
    skeleton *s = g->skel;
    linereader r(text, length);
    growarray<md5joint> joints;
    growarray<md5meshdata> meshes;
    bool ok = true;
    while(ok && r.next())
    {
        const char *l = r.c_str();
        int n;
        if(sscanf(l, " MD5Version %d", &n) == 1)
        {
            if(n != 10) ok = refuse(name, "not version 10");
        }
        else if(sscanf(l, " numJoints %d", &n) == 1)
        {
            if(n < 1 || n > maxmd5joints) ok = refuse(name, "bad joint count");
            else if(!s->numbones)
            {
                // Only the first file sizes the bones. A later one for the same skeleton must
                // bring the same number of joints, which the end of the joints block checks.
                s->bones = new skelbone[n];
                s->numbones = n;
            }
        }
        else if(sscanf(l, " numMeshes %d", &n) == 1)
        {
            if(n <= 0) ok = refuse(name, "no meshes");
        }
        else if(r.has("joints {"))
        {
            while(ok && r.next() && !r.closes())
            {
                char token[260];
                int parent;
                float px, py, pz, ox, oy, oz;
                // The width 259 leaves room for the NUL in token. Lines of another shape, such as
                // blank ones, are skipped without counting as joints.
                if(sscanf(r.c_str(), " %259s %d ( %f %f %f ) ( %f %f %f )", token, &parent, &px, &py, &pz, &ox, &oy, &oz) != 8)
                    continue;
                int index = joints.count;
                // Parents come before their children, with -1 for a root, so the hierarchy can
                // have no loop.
                if(parent < -1 || parent >= index)
                {
                    ok = refuse(name, "a joint's parent does not come before it");
                    break;
                }
                joints.append(md5joint{ md5position(px, py, pz), md5orientation(ox, oy, oz) });
                // Joints beyond the skeleton's bones are not stored but still counted, so the
                // comparison after the block refuses the file.
                if(index >= s->numbones) continue;
                skelbone &b = s->bones[index];
                // A name is set once and kept when another file shares the skeleton. The quotes
                // are stripped if both are present, else the whole token is used.
                if(!b.name)
                {
                    char *open = strchr(token, '"'), *close = open ? strchr(open + 1, '"') : nullptr;
                    if(close)
                    {
                        *close = 0;
                        b.name = duplicatetext(open + 1);
                    }
                    else b.name = duplicatetext(token);
                }
                b.parent = parent;
            }
            if(ok && joints.count != s->numbones) ok = refuse(name, "the joints read differ from the skeleton's bones");
        }
        else if(r.has("mesh {"))
        {
            md5meshdata &d = meshes.add();
            d.mesh = new skelmodel::skelmesh;
            d.mesh->group = g;
            // The mesh joins the group before its block is read: the shader line relies on the
            // mesh count including it.
            g->meshes.append(d.mesh);
            ok = readmeshblock(r, d, g, name);
            if(ok && (!d.mesh->numtris || !d.mesh->numverts))
            {
                consoleinfo("empty mesh in %s", name);
                // The mesh just appended is the last one in both lists, so the two pops remove the
                // same mesh. Its arrays are released before their entry goes.
                g->meshes.pop();
                delete d.mesh;
                d.weights.release();
                d.verts.release();
                meshes.pop();
            }
        }
    }
    // Once the skeleton's shared count reaches 2, its links and base pose stay as they are, so
    // another file cannot change the pose under existing users.
    if(ok && s->sharedcount < 2)
    {
        linkbones(s);
        for(int i = 0; i < joints.count && i < s->numbones; i++) s->bones[i].base = fdualquat(joints[i].orient, joints[i].pos);
    }
    // Each mesh was limited alone, but the whole group must fit too: two meshes of 40000 vertices
    // pass singly and can fail here together.
    int verts = 0, corners = 0;
    for(int i = 0; ok && i < meshes.count; i++)
    {
        ok = finishmesh(meshes[i], g, joints, name);
        verts += meshes[i].mesh->numverts;
        corners += 3 * meshes[i].mesh->numtris;
    }
    if(ok && (verts > maxskelvertices || corners > maxskelvertices))
        ok = refuse(name, "more vertices than a vertex layout can hold");
    // The temporary arrays are released on success and failure alike, hence before the return.
    for(md5meshdata &d : meshes)
    {
        d.weights.release();
        d.verts.release();
    }
    if(!ok) return false;
    // most weights first; every vertex renumbered to its set's new place
    growarray<blendset> &sets = g->blendsets;
    std::stable_sort(sets.items, sets.items + sets.count,
                     [](const blendset &a, const blendset &b) { return blendsetcmp(a, b) < 0; });
    growarray<int> renumber;
    renumber.extend(sets.count);
    // Each set still holds its old place, which turns the sort into a lookup table. If sets 0 and
    // 1 changed places, renumber[1] is 0 and renumber[0] is 1, and vertices naming set 1 now name
    // set 0.
    for(int i = 0; i < sets.count; i++) renumber[sets[i].index] = i;
    for(int i = 0; i < g->meshes.count; i++)
    {
        skelmodel::skelmesh *m = g->skelmeshat(i);
        for(int j = 0; j < m->numverts; j++) m->verts[j].blend = renumber[m->verts[j].blend];
    }
    return true;
}

bool loadmd5mesh(skelmodel::skelmeshgroup *g, const char *path)
{
    size_t length;
    char *text = readwholefile(path, &length);
    if(!text) return false;
    bool ok = parsemd5mesh(g, text, length, path);
    // The reader works on its own copy, and names are duplicated, so nothing kept points into this
    // buffer.
    delete[] text;
    return ok;
}

// ---- md5anim ----

namespace
{
struct hierarchyjoint
{
    // The low six bits of flags tell which of position x, y, z and orientation x, y, z a frame
    // supplies; start is the index of the joint's first value among the frame's components.
    int parent, flags, start;
};
} // namespace

// Order matters: the frame count has to precede the base frame, and a frame needs the base frame,
// the hierarchy and the component count before it. The base frame block is the point where the
// skeleton grows; until then a failure has changed nothing in it.
const animrange *parsemd5anim(skelmodel::skelmeshgroup *g, const char *text, size_t length, const char *name)
{
    skeleton *s = g->skel;
    for(const animrange &a : s->ranges)
        if(!strcmp(a.name, name)) return &a;
    linereader r(text, length);
    growarray<hierarchyjoint> hierarchy;
    growarray<md5joint> baseframe;
    growarray<float> components;
    // Kept so that a failure further on can set the frame count back.
    int declared = 0, oldframes = s->numframes;
    bool made = false, ok = true;
    while(ok && r.next())
    {
        const char *l = r.c_str();
        int n;
        if(sscanf(l, " MD5Version %d", &n) == 1)
        {
            if(n != 10) ok = refuse(name, "not version 10");
        }
        else if(sscanf(l, " numJoints %d", &n) == 1)
        {
            if(n != s->numbones) ok = refuse(name, "its joints differ from the skeleton's bones");
        }
        else if(sscanf(l, " numFrames %d", &n) == 1)
        {
            // Old and new frames times bones may reach 2097152 in total, computed in 64 bits: 100
            // bones allow 20971 frames. After the base frame a new count is refused, because the
            // frames were already reserved with the first one.
            if(n < 1 || made ||
               (long long)n * (s->numbones > 0 ? s->numbones : 1) + (long long)s->numframes * s->numbones > (1 << 21))
                ok = refuse(name, "bad frame count");
            else declared = n;
        }
        else if(sscanf(l, " frameRate %d", &n) == 1) {}
        else if(sscanf(l, " numAnimatedComponents %d", &n) == 1)
        {
            if(n < 1 || n > 6 * maxmd5joints) ok = refuse(name, "bad component count");
            else
            {
                components.clear();
                // One array serves all frames, each frame overwriting it in full.
                components.extend(n);
            }
        }
        else if(r.has("bounds {"))
        {
            // Passed over as a block, so that its lines are not tested against the patterns here.
            while(r.next() && !r.closes()) {}
        }
        else if(r.has("hierarchy {"))
        {
            while(r.next() && !r.closes())
            {
                char token[260];
                hierarchyjoint j;
                if(sscanf(r.c_str(), " %259s %d %d %d", token, &j.parent, &j.flags, &j.start) == 4) hierarchy.append(j);
            }
            if(hierarchy.count != s->numbones) ok = refuse(name, "the hierarchy differs from the skeleton's bones");
        }
        else if(r.has("baseframe {"))
        {
            while(r.next() && !r.closes())
            {
                float px, py, pz, ox, oy, oz;
                if(sscanf(r.c_str(), " ( %f %f %f ) ( %f %f %f )", &px, &py, &pz, &ox, &oy, &oz) == 6)
                    baseframe.append(md5joint{ md5position(px, py, pz), md5orientation(ox, oy, oz) });
            }
            if(baseframe.count != s->numbones || !declared || made)
            {
                ok = refuse(name, "a base frame without its frame count or bones");
                break;
            }
            // every new frame starts as the base frame
            reserveframes(s, s->numframes + declared);
            // Both arrays are filled, while a frame line later replaces only rawframes, so a
            // declared frame that the file omits keeps the base pose. With 10 frames present and
            // 30 bones, joint 4 of new frame 2 is at (10 + 2) x 30 + 4 = 364.
            for(int f = 0; f < declared; f++)
                for(int j = 0; j < s->numbones; j++)
                    s->rawframes[(s->numframes + f) * s->numbones + j] = s->framebones[(s->numframes + f) * s->numbones + j] =
                        fdualquat(baseframe[j].orient, baseframe[j].pos);
            // The range takes its first frame from numframes, so it must be appended before that
            // count is raised.
            s->ranges.append(animrange{ duplicatetext(name), s->numframes, declared });
            s->numframes += declared;
            made = true;
        }
        else if(sscanf(l, " frame %d", &n) == 1)
        {
            if(!made || !components.count || hierarchy.count != s->numbones)
            {
                ok = refuse(name, "a frame before its base frame, hierarchy or components");
                break;
            }
            if(n < 0 || n >= declared)
            {
                ok = refuse(name, "a frame number outside the declared frames");
                break;
            }
            // The values start on the line after "frame" and may be spread over any number of
            // lines; the closing brace left behind matches no pattern.
            for(int i = 0; i < components.count && ok; i++)
                if(!r.nextfloat(components[i])) ok = refuse(name, "a frame shorter than its components");
            for(int j = 0; ok && j < s->numbones; j++)
            {
                const hierarchyjoint &h = hierarchy[j];
                // Each joint starts from the base frame, not from the previous frame, so
                // components without a flag return to their base values.
                fvec3 pos = baseframe[j].pos;
                fquat orient = baseframe[j].orient;
                if(h.flags & 63)
                {
                    // The values are packed: the index advances only for flags that are set. Flags
                    // 5 and start 12 put component 12 in x and component 13 in z, and y keeps its
                    // base value. The index is 64-bit, so a start near the int limit cannot
                    // overflow it.
                    long long c = h.start;
                    auto take = [&](float &to, float sign)
                    {
                        if(c < 0 || c >= components.count)
                        {
                            ok = refuse(name, "a joint's components lie past the array");
                            return;
                        }
                        to = components[int(c++)] * sign;
                    };
                    // These are already mirrored, so only newly taken values need the sign change.
                    // The fourth component is then derived again, as the base frame's would no
                    // longer fit.
                    float ox = orient.x, oy = orient.y, oz = orient.z;
                    if(h.flags & 1) take(pos.x, 1);
                    if(h.flags & 2) take(pos.y, -1);
                    if(h.flags & 4) take(pos.z, 1);
                    if(h.flags & 8) take(ox, -1);
                    if(h.flags & 16) take(oy, 1);
                    if(h.flags & 32) take(oz, -1);
                    orient = fquat::completed(ox, oy, oz);
                }
                // The file numbers its frames from 0, so the range's first frame is added to reach
                // their place in the skeleton.
                s->rawframes[(s->ranges.last().firstframe + n) * s->numbones + j] = fdualquat(orient, pos);
            }
        }
    }
    // A text without a base frame ends here too, with no range to undo.
    if(!ok || !made)
    {
        // a damaged file leaves no range behind, so that reading it again fails again
        if(made)
        {
            // The name was duplicated for the range and is freed before the entry is dropped. The
            // restored count lets the next animation reuse the reserved frames.
            delete[] s->ranges.last().name;
            s->ranges.pop();
            s->numframes = oldframes;
        }
        return nullptr;
    }
    return &s->ranges.last();
}

const animrange *loadmd5anim(skelmodel::skelmeshgroup *g, const char *path)
{
    // The parser makes the same search, but doing it here first saves reading the file again.
    for(const animrange &a : g->skel->ranges)
        if(!strcmp(a.name, path)) return &a;
    size_t length;
    char *text = readwholefile(path, &length);
    if(!text) return nullptr;
    const animrange *r = parsemd5anim(g, text, length, path);
    delete[] text;
    return r;
}
