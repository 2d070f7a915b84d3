// What the fps server and client share about demo and map files: the demo file's preamble and limits,
// the largest map sent on channel 2, and the in-process server's end of playback.
#pragma once

// demo files: one gzip stream of "QUILLMARROW_DEMO", the file and protocol revisions (little-endian), then
// (game time, channel, length, bytes) records to the end
extern const char demomagic[16];
enum
{
    demofilerev = 1,
    maxdemos = 5,
    maxdemorecord = 1 << 20,  // a record longer than this ends playback as a damaged file would
    maxstoreddemo = 64 << 20, // a longer recording is not kept, and no longer demo is written
    maxmapsend = 1 << 20      // the largest map file sent or accepted on channel 2
};

// ends the in-process fps server's playback (finishdemoreplay); nothing when it plays none
void finishserverreplay();
