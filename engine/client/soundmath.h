// The pure rules of sound playback: distance volume, stereo panning, map-sound fade, the sample
// lookup order and the per-millisecond start limit. No mixer here, so headless tests can use them.
#pragma once
#include <cmath>
#include "common/fixedstring.h"
#include "common/geom.h"

enum
{
    soundmaxvolume = 128
}; // the mixer's full channel volume

// what the mixer is told for one channel
struct soundlevels
{
    int volume;      // 0..soundmaxvolume
    int left, right; // 0..255 each; left 128 and right 127 is centred
};

// the radius and size of a map-sound entity (its second and third attributes)
struct mapsoundshape
{
    int radius, size;
};

// entry volume v scaled by the loudness a (0..soundvol), in 64 bits so big script volumes cannot overflow
inline int scalesoundvolume(int v, int a)
{
    long long vol = (long long)v * soundmaxvolume * a / (255 * 255);
    return vol > soundmaxvolume ? soundmaxvolume : vol < 0 ? 0 : (int)vol;
}

// fraction of the way from full volume (0) to silence (1) of a map sound at camera distance dist;
// inside the size the sound is full, beyond the radius silent; a radius not above the size is a sharp edge
inline float mapsoundfade(float dist, mapsoundshape shape)
{
    float r = (float)shape.radius;
    if(shape.size)
    {
        dist -= shape.size;
        r -= shape.size;
    }
    float f;
    if(r > 0) f = dist / r;
    else f = dist > 0 ? 1 : 0;
    if(!(f >= 0)) f = f < 0 ? 0 : 1; // a NaN distance counts as out of reach
    return f > 1 ? 1 : f;
}

// loudness a (0..soundvol) of a plain positioned sound at distance dist: silent from 340 units on at soundvol 255
inline int distancesoundloudness(float dist, int soundvol)
{
    float drop = 0.75f * dist * soundvol / 255;
    if(!(drop < soundvol)) return 0; // also catches NaN and infinities before the integer conversion
    int a = soundvol - (int)drop;
    return a < 0 ? 0 : a;
}

// volume and panning for entry volume v heard from the camera at campos with yaw camyaw (degrees);
// location null: unpositioned; shape non-null: a map sound with that radius and size
inline soundlevels computesoundlevels(int v, int soundvol, bool stereo, const fvec3 *location, const mapsoundshape *shape,
                                      const fvec3 &campos, float camyaw)
{
    soundlevels l = { 0, 128, 127 };
    if(!location)
    {
        l.volume = scalesoundvolume(v, soundvol);
        return l;
    }
    fvec3 d = campos - *location;
    float dist = d.magnitude();
    int a;
    if(shape)
    {
        if(shape->size) dist -= shape->size;
        a = soundvol - (int)(mapsoundfade(d.magnitude(), *shape) * soundvol);
    }
    else a = distancesoundloudness(dist, soundvol);
    l.volume = scalesoundvolume(v, a);
    if(stereo && dist > 0 && (d.x != 0 || d.y != 0))
    {
        float angle = sinf(-camyaw * float(M_PI) / 180 - atan2f(d.x, d.y));
        int m = (int)((angle * 0.5f + 0.5f) * 255.9f);
        m = m < 0 ? 0 : m > 255 ? 255 : m;
        l.right = m;
        l.left = 255 - m;
    }
    return l;
}

// the sample file names tried in order: "packages/sounds/" + name + "", ".wav", ".ogg"
enum
{
    samplecandidates = 3
};
inline void samplecandidate(fixedstring &path, const char *name, int i)
{
    static const char *const suffixes[samplecandidates] = { "", ".wav", ".ogg" };
    fixedformat(path, "packages/sounds/%s%s", name, suffixes[i]);
}

// how many game sounds started at one realmillis value
struct soundburst
{
    int millis = -1, count = 0;
};

// counts a game sound starting at now; false when it is over the limit (0 = no limit) and must be dropped
inline bool admitsoundburst(soundburst &b, int now, int limit)
{
    if(b.millis == now) b.count++;
    else
    {
        b.millis = now;
        b.count = 1;
    }
    return !limit || b.count <= limit;
}
