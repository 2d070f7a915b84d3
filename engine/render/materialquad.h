// A material face: one rectangle where a cell's material (water, lava, glass, clip volumes) meets a
// different one. The material-surface code makes them while the geometry builder collects a region
// (geomhook.cubematerialquads), merges them and prepares them after a rebuild; chunks keep a copy.
#pragma once
#include <cstdint>

struct materialquad
{
    int32_t o[3];     // origin; on a positive side the far side of the cell
    uint16_t usize;   // extent along axiscol of the face's dimension
    uint16_t vsize;   // extent along axisrow
    int16_t depth;    // water tops: average depth of the connected surface
    uint8_t material; // cubematerial code; 0x80: shown only by the material overlay
    uint8_t orient;   // orientation 0..5
    union
    {
        void *light;     // water tops: the light entity lighting the surface
        uint8_t flags;   // liquid sides
        uint16_t envmap; // glass: environment-map id
    };
};
