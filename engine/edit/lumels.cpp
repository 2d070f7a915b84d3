/*
 * Computes the block of lumels for one face: the colour of each and, for normal-mapped faces, its
 * light direction. The caller sets the kind of currentlumels, runs gatherfacelights to collect the
 * lights, then setupsurfacelightmap, which lays a grid over the face and has generatelumels fill
 * it in one band, or in two for a face bent along its diagonal. Samples, directions and colour
 * extremes lie in file-wide arrays shared by both bands, so one face must be finished before the
 * next begins. The last band merges samples with sky light and may shrink the block to one lumel
 * or reject it. False means the face gets no block, either because it is too dark or because the
 * bake was stopped.
 */
#include "engine/edit/lumels.h"
#include "engine/edit/normals.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/raycast.h"
#include <algorithm>
#include <cmath>
#include <cstring>

int shadowrays = 1, aalevel = 3, mapmodelshadows = 0;
// choose the row of texturetangents for normal-mapped faces; must match the face before its block
// is generated
int lumelorient = 0, lumelrotation = 0;
// The first list serves a flat face or the triangle of corners 0, 1, 2 of a bent one, the second
// the triangle 0, 2, 3. They point into the entity list and hold until the next gatherfacelights.
growarray<const worldentity *> facelights1, facelights2;
void (*shadowrayrecorder)(const fvec3 &, const fvec3 &, float, int) = nullptr;
// a running total, counted before sampling, so blocks later shrunk or rejected are included at
// full size
long long lumelsgenerated = 0;

namespace
{
enum
{
    maxlumels = 128,
    // one more than the block's limit, since a lumel also reads samples of its right and lower
    // neighbours
    samplecells = maxlumels + 1,
    maxsamples = 4
};
// per cell of the block plus one column and row: up to four colour samples
float samples[samplecells * samplecells][maxsamples][3];
// the accumulated light direction of every lumel of a normal-mapped face
fvec3 lumeldirs[maxlumels * maxlumels];
// extremes over the whole block, reset by setupsurfacelightmap; they decide whether it shrinks to
// one lumel
uint8_t colourmin[3], colourmax[3], dirmin[3], dirmax[3];

// lumel offsets (u, v) of the sample pattern
const float pattern[8][2] = { { 0, 0 },        { -0.5f, -0.5f }, { 0, -0.5f },    { -0.5f, 0 },
                              { 0.3f, -0.6f }, { 0.6f, 0.3f },   { -0.3f, 0.6f }, { -0.6f, -0.3f } };

// tangent and bitangent by texture rotation and face dimension
const float texturetangents[6][3][2][3] = {
    { { { 0, 1, 0 }, { 0, 0, -1 } }, { { 1, 0, 0 }, { 0, 0, -1 } }, { { 1, 0, 0 }, { 0, 1, 0 } } },
    { { { 0, 0, -1 }, { 0, -1, 0 } }, { { 0, 0, -1 }, { -1, 0, 0 } }, { { 0, 1, 0 }, { -1, 0, 0 } } },
    { { { 0, -1, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, -1, 0 } } },
    { { { 0, 0, 1 }, { 0, 1, 0 } }, { { 0, 0, 1 }, { 1, 0, 0 } }, { { 0, -1, 0 }, { 1, 0, 0 } } },
    { { { 0, -1, 0 }, { 0, 0, -1 } }, { { -1, 0, 0 }, { 0, 0, -1 } }, { { -1, 0, 0 }, { 0, 1, 0 } } },
    { { { 0, 1, 0 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, -1, 0 } } },
};

// the 17 sky directions: elevation, azimuth in degrees
const float skydirangles[17][2] = { { 50, 21 },  { 50, 111 }, { 50, 201 }, { 50, 291 }, { 70, 66 },  { 70, 156 },
                                    { 70, 246 }, { 70, 336 }, { 90, 0 },   { 60, 43 },  { 60, 133 }, { 60, 223 },
                                    { 60, 313 }, { 80, 88 },  { 80, 178 }, { 80, 268 }, { 80, 358 } };
fvec3 skydirs[17];
bool skydirsmade = false;

const fvec3 &skydir(int i)
{
    if(!skydirsmade)
    {
        for(int k = 0; k < 17; k++)
        {
            float e = skydirangles[k][0] * 0.017453292f, a = skydirangles[k][1] * 0.017453292f;
            // entry 8 is straight up and set exactly, as the cosine of 90 degrees in floats is not
            // quite 0
            skydirs[k] = k == 8 ? fvec3(0, 0, 1) : fvec3(cosf(a) * cosf(e), sinf(a) * cosf(e), sinf(e));
        }
        skydirsmade = true;
    }
    return skydirs[i];
}

// rows are samplecells apart whatever the block's width, so column b.w never runs into the next
// row
float *sampleat(int x, int y, int k) { return samples[y * samplecells + x][k]; }

uint8_t tobyte(float v) { return uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : int(v))); }

bool skybrighter()
{
    const uint8_t *sky = worldheader.skylight;
    return ambient < sky[0] || ambient < sky[1] || ambient < sky[2];
}

float shadowcast(const fvec3 &o, const fvec3 &d, float max, int flags, const worldentity *ignore)
{
    if(shadowrayrecorder) shadowrayrecorder(o, d, max, flags);
    return shadowraydist(o, d, max, flags, ignore);
}

// samples stored per lumel: 1, 2, 4 and 4 for levels 0 to 3; level 3 takes four more that are
// averaged into sample 0
int aasamples() { return std::min(1 << aalevel, 4); }
} // namespace

int shadowrayflags(int level)
{
    if(level <= 0) return rayshadow;
    return level == 1 ? rayshadow | raytestents | raymodeltrees : rayshadow | raytestents | raymodeltrees | rayalphaskins;
}

// Fills the two light lists for a cell of the given size at (x, y, z). Without second the four
// corners and normals describe one flat face; with it, normals belong to corners 0, 1, 2 and
// second to corners 0, 2, 3. True when a light reaches the face or the sky is brighter than
// ambient, since sky alone also needs a block.
bool gatherfacelights(int x, int y, int z, int size, const fvec3 corners[4], const fvec3 normals[4], const fvec3 *second)
{
    facelights1.setcount(0);
    facelights2.setcount(0);
    growarray<worldentity *> &ents = entitylist();
    growarray<int> all;
    const growarray<int> *candidates;
    // a cell wider than a cache column would miss lights listed only in the neighbouring columns,
    // so all lights are candidates
    if(size > (1 << lightcachesize))
    {
        for(int i = 0; i < ents.count; i++)
            if(ents[i]->type == entlight) all.append(i);
        candidates = &all;
    }
    else candidates = &lightcachecell(x, y);
    for(int i = 0; i < candidates->count; i++)
    {
        int index = (*candidates)[i];
        if(!ents.inrange(index) || ents[index]->type != entlight) continue;
        const worldentity &l = *ents[index];
        float r = l.attrib1;
        if(r > 0 && (l.position.x + r < x || l.position.x - r > x + size || l.position.y + r < y || l.position.y - r > y + size ||
                     l.position.z + r < z || l.position.z - r > z + size))
            continue;
        // A light reaches the triangle or face if it lies in front of at least one corner, by that
        // corner's own normal, and nearer to its plane than the radius. With radius 100, heights
        // of -5 at one corner and 20 at another keep it.
        auto reaches = [&](const int *idx, const fvec3 *n)
        {
            for(int k = 0; k < 3 + (second ? 0 : 1); k++)
            {
                float d = (l.position - corners[idx[k]]).dot(n[k]);
                if(d >= 0 && (r <= 0 || d < r)) return true;
            }
            return false;
        };
        // second is in the order of tri2: second[1] belongs to corner 2 and second[2] to corner 3
        static const int flat[4] = { 0, 1, 2, 3 }, tri2[3] = { 0, 2, 3 };
        if(!second)
        {
            if(reaches(flat, normals)) facelights1.append(&l);
            continue;
        }
        if(reaches(flat, normals)) facelights1.append(&l);
        if(reaches(tri2, second)) facelights2.append(&l);
    }
    return facelights1.count || facelights2.count || skybrighter();
}

namespace
{
// one sample: where, facing which way, with which tolerance, into which of the block's sample slots,
// and for which lumel (its light direction)
struct samplejob
{
    fvec3 p, n;
    // how far short of the sample a light's shadow ray stops, so that the face does not shadow
    // itself
    float tolerance;
    float *out;
    int x, y;
};
// a light of a sample that passed the distance, attenuation and facing tests, its shadow ray's
// answer once cast
struct samplehit
{
    // index into the jobs; hits are stored in ascending job order
    int job;
    const worldentity *l;
    fvec3 ray;
    float atten, cosine, max;
    bool lit;
};
// kept between calls so that its storage is reused; samplelights writes through the items, not
// through the count
growarray<samplehit> samplehits;

// the colour of every job's sample by the list's lights (per channel ambient..255), with the light
// directions of a normal-mapped face's lumels. The jobs are independent, so their arithmetic runs
// first, then every shadow ray, then the sums in the lights' order: each sample gets the same
// operations in the same order as one taken alone, while the rays no longer wait on it
void samplelights(const samplejob *jobs, int count, const growarray<const worldentity *> &lights)
{
    lumelblock &b = currentlumels;
    // room for every pair, filled through a local count
    samplehits.growto(count * lights.count);
    samplehit *hits = samplehits.items;
    int found = 0;
    for(int j = 0; j < count; j++)
    {
        const fvec3 &p = jobs[j].p;
        for(int i = 0; i < lights.count; i++)
        {
            const worldentity &l = *lights[i];
            float dist = p.dist(l.position);
            // a light exactly at the sample has no direction, and the division below would be by
            // zero
            if(dist <= 0) continue;
            float atten;
            if(!lightattenuation(l, p, dist, atten)) continue;
            fvec3 ray = (p - l.position) / dist;
            float cosine = -ray.dot(jobs[j].n);
            if(cosine <= 0) continue;
            samplehit &h = hits[found++];
            h.job = j;
            h.l = &l;
            h.ray = ray;
            h.atten = atten;
            h.cosine = cosine;
            // the length of the shadow ray: at distance 100 and tolerance 1, something hit before
            // 99 blocks the light
            h.max = dist - jobs[j].tolerance;
            h.lit = true;
        }
    }
    if(shadowrays)
    {
        int flags = shadowrayflags(mapmodelshadows);
        for(int i = 0; i < found; i++)
            hits[i].lit = !(shadowcast(hits[i].l->position, hits[i].ray, hits[i].max, flags, nullptr) < hits[i].max);
    }
    int next = 0;
    for(int j = 0; j < count; j++)
    {
        fvec3 colour, dir;
        // one cursor is enough because the first loop stored the hits job by job
        for(; next < found && hits[next].job == j; next++)
        {
            const samplehit &h = hits[next];
            if(!h.lit) continue;
            fvec3 c(h.l->attrib2, h.l->attrib3, h.l->attrib4);
            // a normal-mapped face leaves the angle out of the colour, as the direction block
            // carries it
            if(b.kind == lmbumpcolour)
            {
                // the ray points away from the light, so subtracting it adds the direction towards
                // the light
                dir -= h.ray * h.atten;
                colour += c * h.atten;
            }
            else colour += c * (h.atten * h.cosine);
        }
        const samplejob &s = jobs[j];
        // directions of samples outside the block (its extra column and row) belong to no lumel
        if(b.kind == lmbumpcolour && !dir.iszero() && s.x < b.w && s.y < b.h)
        {
            const fvec3 &n = s.n;
            // scaled to unit length first, so that each lit sample of a lumel weighs the same
            // whatever its brightness
            fvec3 d = dir.normalize();
            int rot = lumelrotation >= 0 && lumelrotation < 6 ? lumelrotation : 0;
            // two orientations share a dimension: orientation 5 gives row 2
            const float(*tb)[3] = texturetangents[rot][(lumelorient >> 1) % 3];
            fvec3 T(tb[0][0], tb[0][1], tb[0][2]), B(tb[1][0], tb[1][1], tb[1][2]);
            // makes the tangents perpendicular to the interpolated normal, since the table only
            // knows the axis directions
            fvec3 t = T - n * n.dot(T);
            fvec3 bt = B - n * n.dot(B) - t * t.dot(B);
            lumeldirs[s.y * b.w + s.x] += fvec3(d.dot(t), d.dot(bt), d.dot(n));
        }
        // Clamping comes before averaging: a sample in full shadow still counts as ambient, and
        // one far too bright counts as 255 only.
        for(int c = 0; c < 3; c++) s.out[c] = std::min(std::max(colour[c], float(ambient)), 255.0f);
    }
}
} // namespace

// Casts rays in the 17 fixed directions and blends from ambient to the sky colour by the share
// that escapes. Ambient 25, sky 200 and 10 escaping rays give 25 + 175 * 10 / 17 = 127. Directions
// behind the surface are skipped but still divide, so a wall cannot reach the full sky colour. A
// channel where the sky is darker than ambient stays at ambient.
void skylightsample(const fvec3 &p, const fvec3 &n, float tolerance, uint8_t out[3], int level, const worldentity *ignore)
{
    int flags = shadowrayflags(mmskylight ? level : 0);
    int hits = 0;
    for(int i = 0; i < 17; i++)
    {
        const fvec3 &s = skydir(i);
        if(n.dot(s) < 0) continue;
        // starts off the surface by the tolerance; only a ray that hits nothing returns a distance
        // this large
        if(shadowcast(p + s * tolerance, s, 1e16f, flags, ignore) > 1e15f) hits++;
    }
    const uint8_t *sky = worldheader.skylight;
    for(int c = 0; c < 3; c++) out[c] = uint8_t(int(ambient + (std::max(ambient, int(sky[c])) - ambient) * hits / 17.0f));
}

// True if a light adds at least one level over ambient to the lumel or one of its eight
// neighbours. Strides count floats. All neighbours must exist, so the caller has to handle border
// lumels beforehand.
bool needsantialias(const float *sample, int stride, int rowstride)
{
    for(int dy = -1; dy <= 1; dy++)
        for(int dx = -1; dx <= 1; dx++)
        {
            const float *s = sample + dy * rowstride + dx * stride;
            for(int c = 0; c < 3; c++)
                if(s[c] >= ambient + 1) return true;
        }
    return false;
}

void blurlumels(uint8_t *block, int w, int h, int radius)
{
    static const int k1[3][3] = { { 1, 2, 1 }, { 2, 4, 2 }, { 1, 2, 1 } };
    static const int k2[5][5] = { { 1, 1, 2, 1, 1 }, { 1, 2, 4, 2, 1 }, { 2, 4, 8, 4, 2 }, { 1, 2, 4, 2, 1 }, { 1, 1, 2, 1, 1 } };
    if(radius < 1) return;
    if(radius > 2) radius = 2;
    // The sums of the two weight tables. A lone lumel of 160 among zeros becomes 4 * 160 / 16 = 40
    // at radius 1.
    int divisor = radius == 1 ? 16 : 52;
    // a separate target, so that no lumel reads neighbours that are already blurred
    static uint8_t blurred[maxlumels * maxlumels * 3];
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
            for(int c = 0; c < 3; c++)
            {
                int centre = block[(y * w + x) * 3 + c], sum = 0;
                for(int dy = -radius; dy <= radius; dy++)
                    for(int dx = -radius; dx <= radius; dx++)
                    {
                        int weight = radius == 1 ? k1[dy + 1][dx + 1] : k2[dy + 2][dx + 2];
                        int sx = x + dx, sy = y + dy;
                        // a neighbour outside the block counts as the centre, which keeps the
                        // weights complete and the edges from darkening
                        int v = sx >= 0 && sx < w && sy >= 0 && sy < h ? block[(sy * w + sx) * 3 + c] : centre;
                        sum += weight * v;
                    }
                blurred[(y * w + x) * 3 + c] = uint8_t(sum / divisor);
            }
    memcpy(block, blurred, size_t(w) * h * 3);
}

namespace
{
// the lumel's sky base colour into the colour block
void skybase(int x, int y, const fvec3 &p, const fvec3 &n, float tolerance)
{
    lumelblock &b = currentlumels;
    uint8_t *out = &b.colour[(y * b.w + x) * 3];
    const uint8_t *sky = worldheader.skylight;
    // no channel of the sky rises above ambient, so rays could not change the result
    if(ambient >= sky[0] && ambient >= sky[1] && ambient >= sky[2])
    {
        out[0] = out[1] = out[2] = uint8_t(ambient);
        return;
    }
    // Where the lights already match the sky in all channels the final maximum hides most of the
    // sky's share, so the rays are saved. Normal-mapped faces always cast them, as their
    // directions depend on this colour.
    const float *s0 = sampleat(x, y, 0);
    if(b.kind == lmbumpcolour || !adaptivesample || s0[0] < sky[0] || s0[1] < sky[1] || s0[2] < sky[2])
        skylightsample(p, n, tolerance, out, mapmodelshadows, nullptr);
    else
        for(int c = 0; c < 3; c++) out[c] = uint8_t(std::max(int(sky[c]), ambient));
}

// the job of one offset sample; out of the block the tolerance grows by edgetolerance
samplejob offsetsample(int k, int x, int y, const fvec3 &p, const fvec3 &n, float tolerance, const fvec3 &ustep,
                       const fvec3 &vstep, float out[3])
{
    const lumelblock &b = currentlumels;
    float u = pattern[k][0], v = pattern[k][1];
    // tested against the whole block, so the seam between two bands does not count as outside
    bool outside = (u < 0 && x == 0) || (u > 0 && x >= b.w - 1) || (v < 0 && y == 0) || (v > 0 && y >= b.h - 1);
    return { p + ustep * u + vstep * v, n, outside ? tolerance * edgetolerance : tolerance, out, x, y };
}
} // namespace

// Lights rows y1 to y2 - 1 of the block, with origin at the first of them. The first walk takes
// centre samples and sky light, the second the remaining samples; they are separate because the
// antialias test looks at the row below. A band that does not end at b.h returns true after
// sampling, so bands must run from top to bottom. False means the bake was stopped or the block is
// too dark.
bool generatelumels(float lpu, int y1, int y2, const fvec3 &origin, const cornerprojection *corners, int count,
                    const fvec3 &ustep, const fvec3 &vstep, const growarray<const worldentity *> &lights)
{
    lumelblock &b = currentlumels;
    // half the distance between two lumels in world units: 0.5 lumels per unit give 1
    float tolerance = 0.5f / lpu;
    int aa = aasamples();
    edgewalker left, right;
    fvec3 normal, step;
    // one pass over the band's lumels: position and interpolated normal of each, then the row's end
    auto walkband = [&](auto lumel, auto rowend)
    {
        // the edge walkers only advance, so each walk has to start them again from the top
        startedgewalk(corners, count, left, right);
        for(int y = y1; y < y2; y++)
        {
            rownormal(float(y - y1), corners, count, left, right, normal, step);
            fvec3 row = origin + vstep * float(y - y1);
            for(int x = 0; x < b.w; x++)
            {
                if(!lightpoll()) return false;
                // an interpolated normal is shorter than one between differing corners, hence the
                // scaling
                lumel(x, y, row + ustep * float(x), fvec3(normal + step * float(x)).normalize());
            }
            rowend(y, row);
        }
        return true;
    };
    // a row's (or a lumel's) samples are taken together
    samplejob jobs[2 * samplecells];
    int queued = 0;
    auto centre = [&](int x, int y, const fvec3 &p, const fvec3 &n)
    { jobs[queued++] = { p, n, tolerance, sampleat(x, y, 0), x, y }; };
    // the sky's share needs the row's centre samples
    auto centrerow = [&](int, const fvec3 &)
    {
        samplelights(jobs, queued, lights);
        for(int i = 0; i < queued; i++) skybase(jobs[i].x, jobs[i].y, jobs[i].p, jobs[i].n, tolerance);
        // the row's jobs are done; without this they would pile up past the array
        queued = 0;
    };
    if(!walkband(centre, centrerow)) return false;
    auto antialias = [&](int x, int y, const fvec3 &p, const fvec3 &n)
    {
        // The border tests come first because needsantialias reads all eight neighbours. They use
        // the band's rows, not the block's: beyond y2 the centre samples are not there yet.
        bool full = !adaptivesample || x == 0 || x == b.w - 1 || y == y1 || y == y2 - 1 ||
                    needsantialias(sampleat(x, y, 0), maxsamples * 3, samplecells * maxsamples * 3);
        if(!full)
        {
            // no light nearby: the centre stands in for the other samples, which the final sum and
            // the neighbours still read
            for(int k = 1; k < aa; k++) memcpy(sampleat(x, y, k), sampleat(x, y, 0), sizeof(float) * 3);
            return;
        }
        float extra[4][3];
        int q = 0;
        for(int k = 1; k < aa; k++) jobs[q++] = offsetsample(k, x, y, p, n, tolerance, ustep, vstep, sampleat(x, y, k));
        if(aalevel == 3)
            for(int k = 4; k < 8; k++) jobs[q++] = offsetsample(k, x, y, p, n, tolerance, ustep, vstep, extra[k - 4]);
        samplelights(jobs, q, lights);
        if(aalevel != 3) return;
        // Sample 0 becomes the mean of the centre and the four extra samples; the final sum gives
        // it five times the weight to make up for the division.
        float *s0 = sampleat(x, y, 0), sum[3] = { s0[0], s0[1], s0[2] };
        for(int k = 4; k < 8; k++)
            for(int c = 0; c < 3; c++) sum[c] += extra[k - 4][c];
        for(int c = 0; c < 3; c++) s0[c] = sum[c] / 5;
    };
    // the extra column right of the block
    auto extracolumn = [&](int y, const fvec3 &row)
    {
        if(aa <= 1) return;
        // normal and step still hold this row's values from rownormal
        fvec3 n = fvec3(normal + step * float(b.w)).normalize(), p = row + ustep * float(b.w);
        int k = 0;
        jobs[k++] = { p + ustep * pattern[1][0] + vstep * pattern[1][1], n, tolerance, sampleat(b.w, y, 1), b.w, y };
        if(aa == 4)
            jobs[k++] = {
                p + ustep * pattern[3][0] + vstep * pattern[3][1], n, tolerance * edgetolerance, sampleat(b.w, y, 3), b.w, y
            };
        samplelights(jobs, k, lights);
    };
    if(!walkband(antialias, extracolumn)) return false;
    // the merge below needs the samples of the whole block, so an upper band stops here
    if(y2 != b.h) return true;
    if(aa > 1)
    {
        rownormal(float(y2 - y1), corners, count, left, right, normal, step);
        fvec3 row = origin + vstep * float(y2 - y1);
        // two jobs for each of at most 129 columns make 258, exactly the room in jobs
        int k = 0;
        for(int x = 0; x <= b.w; x++)
        {
            fvec3 n = fvec3(normal + step * float(x)).normalize(), p = row + ustep * float(x);
            jobs[k++] = {
                p + ustep * pattern[1][0] + vstep * pattern[1][1], n, tolerance * edgetolerance, sampleat(x, b.h, 1), x, b.h
            };
            if(aa == 4)
                jobs[k++] = {
                    p + ustep * pattern[2][0] + vstep * pattern[2][1], n, tolerance * edgetolerance, sampleat(x, b.h, 2), x, b.h
                };
        }
        samplelights(jobs, k, lights);
    }
    // at this point the colour block holds only sky light, so the blur leaves the shadows of the
    // lights sharp
    if(skybrighter() && blurskylight && (b.w > 1 || b.h > 1)) blurlumels(b.colour, b.w, b.h, blurskylight);
    // One weight per sample: level 3 sums eight surrounding samples and counts sample 0 five
    // times, 13 in all. Level 2 has 8 + 1 = 9, level 1 has 4 + 1 = 5 and level 0 just one.
    float wn = 1.0f / (4 * aalevel + 1), wc = aalevel == 3 ? 5 * wn : wn;
    for(int y = 0; y < b.h; y++)
        for(int x = 0; x < b.w; x++)
        {
            float sum[3] = { 0, 0, 0 };
            auto add = [&](int sx, int sy, int k)
            {
                const float *s = sampleat(sx, sy, k);
                for(int c = 0; c < 3; c++) sum[c] += s[c];
            };
            for(int k = 1; k < aa; k++) add(x, y, k);
            if(aa > 1)
            {
                // Sample 1 lies at a lumel's upper left corner, so those of the right, lower and
                // diagonal neighbours are this lumel's other corners. Samples 3 and 2 of the
                // neighbours give the right and lower edge in the same way.
                add(x + 1, y, 1);
                add(x, y + 1, 1);
                add(x + 1, y + 1, 1);
            }
            if(aa == 4)
            {
                add(x + 1, y, 3);
                add(x, y + 1, 2);
            }
            const float *s0 = sampleat(x, y, 0);
            uint8_t *col = &b.colour[(y * b.w + x) * 3];
            int light[3], lo = 0, top = 0;
            for(int c = 0; c < 3; c++)
            {
                light[c] = std::min(255, int(sum[c] * wn + s0[c] * wc));
                // read before the merge overwrites col: lo is the strongest sky channel, top the
                // strongest channel of the lights
                lo = std::max(lo, int(col[c]));
                top = std::max(top, light[c]);
                // the brighter of the two wins; sky light is not added to the lights
                col[c] = uint8_t(std::max(light[c], int(col[c])));
                colourmin[c] = std::min(colourmin[c], col[c]);
                colourmax[c] = std::max(colourmax[c], col[c]);
            }
            if(b.kind != lmbumpcolour) continue;
            uint8_t *dst = &b.direction[(y * b.w + x) * 3];
            fvec3 d = lumeldirs[y * b.w + x];
            // no light reached this lumel: the direction is straight along the normal
            if(d.iszero())
            {
                dst[0] = 128;
                dst[1] = 128;
                dst[2] = 255;
            }
            else
            {
                d.normalize();
                // The sky's part points along the normal, and the lights' direction counts by what
                // they add over it. With top 200, lo 50 and d (0.6, 0, 0.8), k is 150 and the sum
                // (90, 0, 170), which is stored as 187, 127, 240.
                float k = float(std::max(top - lo, 0));
                fvec3 e = fvec3(d.x * k, d.y * k, lo + d.z * k).normalize();
                for(int c = 0; c < 3; c++) dst[c] = tobyte((e[c] + 1) * 255 * 0.5f);
            }
            for(int c = 0; c < 3; c++)
            {
                dirmin[c] = std::min(dirmin[c], dst[c]);
                dirmax[c] = std::max(dirmax[c], dst[c]);
            }
        }
    bool uniform = true;
    for(int c = 0; c < 3; c++)
        if(colourmax[c] - colourmin[c] > lighterror) uniform = false;
    if(uniform)
    {
        uint8_t avg[3];
        bool dark = true, flatdirs = true;
        for(int c = 0; c < 3; c++)
        {
            // A nearly even block takes the middle of its extremes. With ambient 25 and lighterror
            // 8, colours from 26 to 32 give 29, not above 33, so the block is dropped as dark.
            avg[c] = uint8_t((colourmax[c] + colourmin[c]) / 2);
            if(avg[c] > ambient + lighterror) dark = false;
            if(dirmax[c] - dirmin[c] > bumperror) flatdirs = false;
        }
        if(dark) return false;
        // a normal-mapped block keeps its size if the directions differ, even when the colour is
        // even
        if(b.kind != lmbumpcolour || flatdirs)
        {
            b.w = b.h = 1;
            memcpy(b.colour, avg, 3);
            if(b.kind == lmbumpcolour)
                for(int c = 0; c < 3; c++) b.direction[c] = uint8_t((dirmax[c] + dirmin[c]) / 2);
        }
    }
    // blurs the merged colours only; directions stay as computed
    if(blurlms && (b.w > 1 || b.h > 1)) blurlumels(b.colour, b.w, b.h, blurlms);
    return true;
}

// Picks the grid's axes and size, runs generatelumels and writes a (u, v) byte pair per corner, 0
// to 255 across the block. The light lists must already be filled for this face. The size ends up
// in currentlumels and can be 1 by 1. On false the texture coordinates are not complete.
bool setupsurfacelightmap(int planes, const fvec3 planenormals[2], const fvec3 c[4], const fvec3 normals[4], const fvec3 *second,
                          uint8_t texcoords[8])
{
    lumelblock &b = currentlumels;
    bool bent = planes == 2 && second;
    fvec3 u, v, fa, fb;
    if(!bent)
    {
        // a face whose first two corners coincide is a triangle, and its first edge would have no
        // direction
        u = c[1] == c[0] ? c[2] - c[0] : c[1] - c[0];
        u.normalize();
        v = planenormals[0].cross(u);
    }
    else
    {
        // The bent face is unfolded around the diagonal from corner 0 to 2, which is u for both
        // halves; fa points from it into the first triangle, fb into the second.
        u = fvec3(c[2] - c[0]).normalize();
        fa = u.cross(planenormals[0]);
        fb = planenormals[1].cross(u);
    }
    // corner 0 is the origin of the measurements, so the extremes may start at 0
    float umin = 0, umax = 0, vmin = 0, vmax = 0, fbmax = 0;
    for(int i = 1; i < 4; i++)
    {
        fvec3 d = c[i] - c[0];
        umin = std::min(umin, d.dot(u));
        umax = std::max(umax, d.dot(u));
        if(!bent)
        {
            vmin = std::min(vmin, d.dot(v));
            vmax = std::max(vmax, d.dot(v));
            continue;
        }
        if(i == 1 || i == 2)
        {
            vmin = std::min(vmin, d.dot(fa));
            vmax = std::max(vmax, d.dot(fa));
        }
        if(i == 2 || i == 3) fbmax = std::max(fbmax, d.dot(fb));
    }
    float ulen = umax - umin, vlen = vmax - vmin;
    // lumels per world unit: a precision of 32 gives 0.5; a face whose shortest extent is below 1
    // << lightlod gets twice that
    float lpu = 16.0f / lightprecision;
    float shortest = std::min(ulen, vlen);
    if(bent) shortest = std::min(shortest, fbmax);
    // halving a precision of 1 would divide by zero: it keeps 1
    if(int(shortest) < (1 << lightlod)) lpu = 16.0f / std::max(1, lightprecision / 2);
    // The 1 added makes room for lumels on both edges: length 64 at 0.5 gives 33 lumels, 2 units
    // apart.
    int w = int(ceilf((ulen + 1) * lpu));
    int h1 = std::max(2, int(ceilf((vlen + 1) * lpu)));
    int h2 = bent ? std::max(2, int(ceilf((fbmax + 1) * lpu))) : 0;
    bool raised = w < 2;
    // at least two columns, as the step divides by w - 1; a larger face is cut to 128 and its
    // lumels spread wider
    w = std::max(2, std::min(w, int(maxlumels)));
    int h = std::min(h1 + h2, int(maxlumels));
    // the bands share a cut height in proportion: 100 and 60 rows become 80 and 48 of 128
    int rows1 = bent ? h1 * h / (h1 + h2) : h;
    // a bent face has h >= 4: both bands keep at least two rows, so neither step divides by zero
    if(bent) rows1 = std::max(2, std::min(rows1, h - 2));
    // set before generatelumels, which takes the block's size from here
    b.w = w;
    b.h = h;
    lumelsgenerated += w * h;
    fvec3 ustep = u * (ulen / (raised ? 1 : w - 1));
    // both bands add to these extremes, so they are reset once per face and not per band
    for(int i = 0; i < 3; i++)
    {
        colourmin[i] = dirmin[i] = 255;
        colourmax[i] = dirmax[i] = 0;
    }
    if(b.kind == lmbumpcolour)
        for(int i = 0; i < w * h; i++) lumeldirs[i] = fvec3();
    cornerprojection proj[4];
    fvec3 origin1, vstep1;
    if(!bent)
    {
        origin1 = c[0] + u * umin + v * vmin;
        vstep1 = v * (vlen / (rows1 - 1));
        int count = 4;
        projectfacecorners(origin1, c, normals, ustep, vstep1, proj, count);
        // fewer than two corners left after the projection give no edges to interpolate between
        if(count < 2 || !generatelumels(lpu, 0, h, origin1, proj, count, ustep, vstep1, facelights1)) return false;
    }
    else
    {
        // The first band starts at its outer side and steps towards the diagonal. The second
        // starts on the diagonal, so the fold is sampled twice, with the normals and lights of
        // either side.
        origin1 = c[0] + u * umin + fa * vmax;
        vstep1 = -fa * (vlen / (rows1 - 1));
        fvec3 origin2 = c[0] + u * umin, vstep2 = fb * (fbmax / (h - rows1 - 1));
        fvec3 p1[3] = { c[0], c[1], c[2] }, p2[3] = { c[0], c[2], c[3] };
        int count = 3;
        projectfacecorners(origin1, p1, normals, ustep, vstep1, proj, count);
        // this band ends above b.h, so false here can only come from the corners or a stopped bake
        if(count < 2 || !generatelumels(lpu, 0, rows1, origin1, proj, count, ustep, vstep1, facelights1)) return false;
        count = 3;
        projectfacecorners(origin2, p2, second, ustep, vstep2, proj, count);
        if(count < 2 || !generatelumels(lpu, rows1, h, origin2, proj, count, ustep, vstep2, facelights2)) return false;
        fvec3 axis1 = -fa;
        float vscale = vlen > 0 ? 255.0f / vlen : 0, fbscale = fbmax > 0 ? 255.0f / fbmax : 0;
        for(int i = 0; i < 3; i++)
        {
            texcoords[2 * i] = tobyte(ulen > 0 ? (c[i] - origin1).dot(u) * 255 / ulen : 0);
            // the first band fills rows1 / h of the block: with 80 of 128 rows, corners 0 and 2
            // get 255 * 80 / 128 = 159 and corner 1 gets 0
            texcoords[2 * i + 1] = tobyte((c[i] - origin1).dot(axis1) * vscale * rows1 / h);
        }
        texcoords[6] = tobyte(ulen > 0 ? (c[3] - origin1).dot(u) * 255 / ulen : 0);
        // The height of the first band plus the way across the second, each cut to an integer: 80
        // and 48 rows give 159 + 95 = 254.
        texcoords[7] = tobyte(float(int(rows1 * 255.0f / h)) + float(int((h - rows1) * fbscale / h * (c[3] - origin2).dot(fb))));
        return true;
    }
    // a face without extent along v gets coordinate 0 in place of a division by zero
    float vscale = vlen > 0 ? 255.0f / vlen : 0;
    for(int i = 0; i < 4; i++)
    {
        texcoords[2 * i] = tobyte(ulen > 0 ? (c[i] - origin1).dot(u) * 255 / ulen : 0);
        texcoords[2 * i + 1] = tobyte((c[i] - origin1).dot(v) * vscale);
    }
    return true;
}
