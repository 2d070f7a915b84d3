// The editor's recent textures: every defined texture slot once, most recent first (saved with the map as
// recenttextures), the current choice in it that edittex steps through, the thumbnail strip's timer and the
// texture browser's shown state and page choice. Headless: the number of slots comes through edithook.
#pragma once
#include "common/geom.h"

extern int recentindex;       // position of the current choice in recenttextures, -1 none
extern int texturestriptimer; // milliseconds the thumbnail strip stays up
extern int thumbtime, texgui2d;
extern int lastthumbnailtime; // gametime of the browser's last thumbnail build

// the texture browser's window state
struct texturebrowserstate
{
    bool shown;
    fvec3 origin;
    int starttime;
};
extern texturebrowserstate texturebrowser;
// thumbnails per browser page: 7 rows of 10
const int texturepage = 70;

// makes the list hold each defined slot once (kept order, missing ones appended)
void synctexturelist();
// the current choice becomes the front entry; no choice afterwards
void bumprecenttexture();
// the browser picked position: the choice moves there and its slot is applied to the selection
void applybrowsedtexture(int position);
// the browser shows page tab (1 the first): the choice moves to the page's first position, nothing applied
void browsepage(int tab);
