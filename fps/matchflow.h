// The life of an fps match: the server frame with the match clock and the intermission, map votes
// and their counting, and the start of a match with its resets and team balance.
#pragma once

struct fpsserver;
struct playerrecord;

// a vote or a change of map from a client (msgmapsuggest, or msgloadmap while the server waits)
void votemap(fpsserver &s, playerrecord *ci, const char *map, int mode);
// starts a match on a map in a mode, resetting everything that belongs to the last one
void startmatchonmap(fpsserver &s, const char *map, int mode);
// the (map, mode) with the most eligible votes; false when nobody voted. votes gets its count,
// voters the number of eligible voters
bool countvotes(fpsserver &s, const char *&map, int &mode, int &votes, int &voters);
// spreads the joined clients over "good" and "evil" by rating
void balanceteams(fpsserver &s);
