// The md2 format's table of 162 unit normals: a frame vertex stores an index into it. The table is a
// fact of the format (files from every modelling tool use these entries in this order), shared by
// the reader and by our own md2 writers.
#pragma once

enum
{
    md2normalcount = 162
};
extern const float md2normals[md2normalcount][3];
