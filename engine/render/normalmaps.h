// Normal-map tools: "flipnormalmapy dest source" writes a copy of a normal map with its green (y)
// inverted; "mergenormalmaps detail base" adds the detail map's bumps onto the base map and writes
// the normalised result over the base file. Both read any image the image library decodes and write
// uncompressed 24-bit TGA (bottom-up rows) through the safe-write helper.
#pragma once

// the commands' work; false (reported) when nothing was written
bool flipnormalmapy(const char *destination, const char *source);
bool mergenormalmaps(const char *detail, const char *base);
