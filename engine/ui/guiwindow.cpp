// The gui window: lists measured in the layout pass and replayed in the draw pass, the window's frame,
// tabs, items, sliders, bars and text fields. No GL here: pictures go through guidraw.
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/ui/gui.h"
#include "engine/ui/texteditor.h"
#include "engine/ui/textlayout.h"

// layout state shared by every window, laid out one at a time
static int depth = -1, curlist = -1, curw = 0, curh = 0, xpos = 0, ypos = 0;
// tabsel points at the caller's selected tab number, counted from 1, and is null while the window
// has no tabs. tabcount numbers the tabs begun so far in this pass, so an item belongs to the tab
// whose number equals tabcount when it is added.
static int *tabsel = nullptr, tabcount = 0, tabrowwidth = 0, tallesttab = 0, tabcolour = 0xffffff;
static float basescale = 1;
// beginwindow works out passive afresh, but autotabs and widehitson carry over from one window to
// the next, so code that changes them has to put them back.
static bool passive = false, autotabs = true, widehitson = false;
static gui *current = nullptr;

static int fonth() { return activefont ? activefont->defaultheight : 0; }
static int fontw() { return activefont ? activefont->defaultwidth : 0; }
static int textwidth(const char *s) { return activefont && s ? measuretextwidth(s) : 0; }
// The window's own list has depth 0 and stacks downwards; each nested list flips the direction, so
// odd depths run from left to right.
static bool horizontal() { return depth & 1; }

// prints into 260 characters and calls the item through the interface
static int formatteditem(g3d_gui &g, int (g3d_gui::*item)(const char *, int, const char *), const char *fmt, int colour,
                         const char *icon, va_list args)
{
    char buf[260];
    // vsnprintf cuts longer text at 259 characters and still ends it with a zero byte.
    vsnprintf(buf, sizeof(buf), fmt, args);
    return (g.*item)(buf, colour, icon);
}

int g3d_gui::textitemf(const char *fmt, int colour, const char *icon, ...)
{
    va_list args;
    // The values for the format follow icon, the last named parameter, so a caller has to pass
    // colour and icon before them.
    va_start(args, icon);
    int r = formatteditem(*this, &g3d_gui::textitem, fmt, colour, icon, args);
    va_end(args);
    return r;
}

int g3d_gui::buttonitemf(const char *fmt, int colour, const char *icon, ...)
{
    va_list args;
    va_start(args, icon);
    int r = formatteditem(*this, &g3d_gui::buttonitem, fmt, colour, icon, args);
    va_end(args);
    return r;
}

// In the layout pass this appends a size record and makes it current; in the draw pass it takes
// the next record by number. Both passes must therefore open the same lists in the same order, or
// a list is drawn with another list's size.
void gui::openlist()
{
    if(guilayoutpass)
    {
        if(curlist >= 0)
        {
            // The parent's size so far is parked in its record, because curw and curh are about to
            // restart at zero for the child. closelist reads it back.
            guilists[curlist].w = curw;
            guilists[curlist].h = curh;
        }
        guilistrecord r = { curlist, 0, 0 };
        guilists.append(r);
        curw = curh = 0;
        curlist = guilists.count - 1;
    }
    else
    {
        curlist = nextlist++;
        if(curlist >= 0 && curlist < guilists.count)
        {
            curw = guilists[curlist].w;
            curh = guilists[curlist].h;
        }
        else curw = curh = 0;
    }
    depth++;
}

// Ends the current list and treats it as one item of its parent: the layout pass adds its size to
// the parent, the draw pass moves the position past it.
void gui::closelist()
{
    if(curlist < 0 || curlist >= guilists.count)
    {
        depth--;
        return;
    }
    if(guilayoutpass)
    {
        guilists[curlist].w = curw;
        guilists[curlist].h = curh;
    }
    int cw = guilists[curlist].w, ch = guilists[curlist].h;
    curlist = guilists[curlist].parent;
    // The depth drops before the direction is tested below, so that test is about the parent's
    // direction, not that of the list being closed.
    depth--;
    // The window's own list has parent -1, so there is nothing to add its size to.
    if(curlist < 0) return;
    curw = guilists[curlist].w;
    curh = guilists[curlist].h;
    if(depth & 1)
    {
        if(guilayoutpass)
        {
            curw += cw;
            curh = std::max(curh, ch);
        }
        else
        {
            // The child's items moved ypos down by the child's height. That is undone and the row
            // steps right instead: after a column 200 wide and 60 high, ypos goes back 60 and xpos
            // forward 200.
            ypos -= ch;
            xpos += cw;
        }
    }
    else
    {
        if(guilayoutpass)
        {
            curw = std::max(curw, cw);
            curh += ch;
        }
        else
        {
            xpos -= cw;
            ypos += ch;
        }
    }
}

// Starts a window in either pass. The layout pass sets the scale and opens an empty root list; the
// draw pass reopens that list with its final size, places the window and draws its frame before
// any item.
void gui::beginwindow(int starttime, float scale_, int *tab, bool allowinput)
{
    current = this;
    if(is2d)
    {
        scale_ *= 0.025f;
        if(allowinput) gui2dinput = true;
    }
    basescale = scale_;
    if(guilayoutpass)
    {
        // The window grows over its first 300 ms: 150 ms after starttime it stands at half of its
        // full scale.
        float fade = std::min((realmillis - starttime) / 300.0f, 1.0f);
        scale = fvec3(fade * basescale, fade * basescale, fade * basescale);
    }
    // A window that is still growing takes no pointer input, since its scale stays below basescale
    // until the 300 ms are over.
    passive = scale.x < basescale || !allowinput;
    tallesttab = tabrowwidth = 0;
    depth = -1;
    tabsel = tab;
    tabcolour = 0xffffff;
    curlist = -1;
    tabcount = 0;
    openlist();
    if(guilayoutpass)
    {
        // Remembers the number of this window's root list, so that the draw pass starts counting
        // from the same record.
        nextlist = curlist;
        return;
    }
    // endwindow raises the number to at least 1 when tabs were laid out, so a 0 here means that
    // the window has none.
    if(tabsel && *tabsel == 0) tabsel = nullptr;
    // The window's origin is the middle of its bottom edge and y grows downwards. A window 400
    // wide and 300 high runs from x -200 to 200 and from y -300 to 0.
    ypos = -curh;
    xpos = -(curw / 2);
    float yaw = 0;
    if(is2d) guilight = fvec3(1, 1, 1);
    else
    {
        fvec3 cam = guienv.cameraposition();
        yaw = atan2f(origin.y - cam.y, origin.x - cam.x);
        fvec3 dir;
        guienv.lightat(origin, 0.5f, guilight, dir);
        float k = dir.x * sinf(yaw) - dir.y * cosf(yaw);
        if(k > 0) guilight *= 1 + k;
    }
    // Everything drawn up to popwindow in endwindow lies in this window's own units.
    guidraw.pushwindow(*this, !is2d, yaw);
    guidraw.skin(0, 8, xpos - 92, ypos - 224, curw, curh, !is2d);
    // Without tabs this piece spans the whole width at once. With tabs, endwindow draws it only
    // over the part that the tab row leaves free.
    if(!tabsel) guidraw.skin(9, 9, xpos - 476, ypos - 88 - 136, curw, 0, !is2d);
}

// A 3D window stands over its origin facing the camera. One whose origin is seen near a side of the
// view would run off that side, out of the pointer's reach: it turns about the camera towards the
// middle of the view until the whole of its width (with the frame's border) is inside the horizontal
// field of view. Once its origin has left the view it slides out after it, so that a player turning
// away sees it go rather than vanish at once; one wholly out of view stays where it is.
static void keepinview(fvec3 &origin)
{
    float fov = guienv.fieldofview();
    if(fov <= 0) return;
    fvec3 cam = guienv.cameraposition(), fwd = guienv.viewforward(), to = origin - cam;
    float dist = sqrtf(to.x * to.x + to.y * to.y);
    if(dist <= 0 || (fwd.x == 0 && fwd.y == 0)) return;
    // half is half the field of view in radians. reach is the angle taken up by half the window
    // plus 112 units of border at this distance.
    float half = fov * float(M_PI) / 360, reach = atanf((curw / 2 + 112) * basescale / dist);
    float bearing = atan2f(to.y, to.x) - atan2f(fwd.y, fwd.x);
    while(bearing > float(M_PI)) bearing -= 2 * float(M_PI);
    while(bearing < -float(M_PI)) bearing += 2 * float(M_PI);
    // The largest bearing at which the whole width still fits. If the window is wider than the
    // view, this is 0 and the window is centred.
    float limit = std::max(half - reach, 0.0f);
    float away = fabsf(bearing);
    if(away <= limit || away >= half + reach) return;
    // With half 45 and reach 15 degrees the limit is 30. A bearing of 40 is shown at 30, one of 50
    // at 40 and one of 60 at 60, so the window meets its true place without a jump just where the
    // early return takes over.
    float shown = away <= half ? limit : limit + (away - half) * (half + reach - limit) / reach;
    float turn = (bearing > 0 ? shown : -shown) - bearing, c = cosf(turn), s = sinf(turn);
    // Only the horizontal part is turned about the camera, so distance and height stay the same.
    origin = cam + fvec3(to.x * c - to.y * s, to.x * s + to.y * c, to.z);
}

// Ends a window in either pass. The layout pass settles its size, place and scale and decides
// whether the pointer is on it; the draw pass finishes the frame. Both then close the root list
// that beginwindow opened.
void gui::endwindow()
{
    if(guilayoutpass)
    {
        curw = std::max(curw, tabrowwidth);
        // newtab restarts curh for each tab, so here it holds just the last one; tallesttab covers
        // those before it. The window thus keeps one height whichever tab is shown, and is at
        // least 192 high.
        curh = std::max(curh, std::max(192, tallesttab));
        if(tabsel)
        {
            *tabsel = std::min(*tabsel, tabcount);
            // Together with the line above this keeps the selection within 1 to tabcount, for
            // instance when a tab has gone since the last frame.
            if(*tabsel <= 0) *tabsel = 1;
        }
        if(is2d)
        {
            int sw, sh;
            guienv.screensize(sw, sh);
            float X = curw + 112, Y = curh + (tabsel ? 168 + fonth() : 136);
            // a is the screen's height over its width, which keeps the window's proportions, and f
            // shrinks a window that would not fit.
            float a = sw > 0 ? (float)sh / sw : 1, b = basescale, f = 1;
            // Width is fitted first. With X 2000, a 0.75 and b 0.00075 the window would take 1.125
            // screen widths, so f becomes about 0.89. The next test shrinks it further if the
            // height is still too large.
            if(X * a * b > 1) f = 1 / (X * a * b);
            if(b * Y * f > gui2dextent) f = gui2dextent / (b * Y);
            // The growing scale is read before it is overwritten below. The fit uses the full
            // scale b instead, so f does not change while the window grows.
            float s = scale.x;
            origin = fvec3(0.5f - 8 * a * s * f, 0.5f + (Y / 2 - 48) * s * f, 0);
            scale = fvec3(a * s * f, s * f, 1);
        }
        else keepinview(origin);
        // The first window to claim the pointer keeps it. This happens in the layout pass, so the
        // draw pass already knows which window is hit.
        if(!guihitwindow && !passive)
        {
            bool missed = false;
            if(is2d)
            {
                // Turns the cursor into window units: a cursor at 0.6 with the origin at 0.5 and a
                // scale of 0.0005 is 200 units right of the middle.
                guihitpos[0] = scale.x ? (guicursor[0] - origin.x) / scale.x : 0;
                guihitpos[1] = scale.y ? (guicursor[1] - origin.y) / scale.y : 0;
            }
            else
            {
                fvec3 cam = guienv.cameraposition(), n = origin - cam;
                // The window stands upright, so the normal of its plane is the horizontal
                // direction from camera to origin. With the camera straight above or below there
                // is no such direction and the pointer misses.
                n.z = 0;
                n.normalize();
                fvec3 hit;
                if(n.iszero() || segmentcrossplane(cam, guienv.crosshairpoint(), origin, n, hit) != planecrossed) missed = true;
                else
                {
                    fvec3 p = hit - origin;
                    guihitpos[0] = scale.x ? (p.x * -n.y + p.y * n.x) / scale.x : 0;
                    // World height grows upwards and window y downwards, hence the minus sign.
                    guihitpos[1] = scale.y ? -p.z / scale.y : 0;
                }
            }
            // Holding the button counts as a drag once the pointer is more than 2 window units
            // from the press position on either axis, so a small tremble stays a click.
            if(!missed && (guiclickflags & guiheld) &&
               (fabsf(guihitpos[0] - guipresspos[0]) > 2 || fabsf(guihitpos[1] - guipresspos[1]) > 2))
                guiclickflags |= guidragged;
            float hx = guihitpos[0], hy = guihitpos[1];
            int W = curw / 2;
            bool inside = false;
            if(!missed && hx >= -W && hx <= W && hy <= 0)
            {
                // The body counts first. Above it only the strip taken by the tabs counts, and not
                // the empty space to their right.
                if(hy >= -curh) inside = true;
                else if(tabsel && hy >= -curh - fonth() - 120 && hx <= tabrowwidth - W) inside = true;
            }
            if(inside) guihitwindow = this;
        }
    }
    else
    {
        if(tabsel && tabrowwidth < curw)
            guidraw.skin(9, 9, xpos + tabrowwidth - 476, -curh - 88 - 136, curw - tabrowwidth, 0, !is2d);
        guidraw.popwindow();
    }
    // In the layout pass this stores the size settled above in the root record, from which the
    // draw pass reads it.
    closelist();
    current = nullptr;
}

// Begins a new tab; the items that follow belong to it until the next call. Calls inside a nested
// list are ignored, because a tab restarts the height of the root list.
void gui::newtab(const char *name, int colour)
{
    if(depth != 0) return;
    if(colour) tabcolour = colour;
    tabcount++;
    // Declared outside the block below because name may point into it until the end of the method.
    char number[16];
    if(!name)
    {
        snprintf(number, sizeof(number), "%d", tabcount);
        name = number;
    }
    int w = textwidth(name);
    if(guilayoutpass)
    {
        // The height of the tab just finished is kept before counting starts again at zero.
        tallesttab = std::max(tallesttab, curh);
        curh = 0;
    }
    else
    {
        int tx = xpos + tabrowwidth;
        // Each tab's items start again at the top of the body, in the same place as those of the
        // other tabs.
        ypos = -curh;
        int G = -curh - fonth() - 120;
        float hx = guihitpos[0], hy = guihitpos[1];
        // Pointing at a tab selects it, unless guiclicktab is set, which asks for a press. The
        // choice is stored before selected is worked out, so the tab is drawn as selected straight
        // away.
        if(tabsel && guihitwindow == this && tx <= hx && hx < tx + w + 88 && G <= hy && hy < -curh &&
           (!guiclicktab || (guiclickflags & guipress)))
            *tabsel = tabcount;
        bool selected = !tabsel || *tabsel == tabcount;
        guidraw.skin(selected ? 10 : 19, selected ? 18 : 27, tx - (selected ? 92 : 548), G - 28, w - 24, fonth() - 24, !is2d);
        if(selected) guidraw.text(name, tx + 48, G + 48, 0, 192, -1, -1);
        guidraw.text(name, tx + 44, G + 44, tabcolour, 255, -1, -1);
    }
    tabrowwidth += w + 88;
}

void gui::autotabmode(bool on) { autotabs = on; }

// Tells a caller whether the content has passed guiautotab lines, also from inside nested lists,
// where autotab itself does not open a tab.
bool gui::tabisfull()
{
    if(!tabsel || !autotabs) return false;
    if(guilayoutpass)
    {
        int c = fonth() * guiautotab - curh;
        if(c < 0) return true;
        // The records of the enclosing lists hold the heights they had when their inner list was
        // opened, so their sum is the height used so far.
        for(int i = curlist >= 0 ? guilists[curlist].parent : -1; i >= 0; i = guilists[i].parent)
            if((c -= guilists[i].h) < 0) return true;
        return false;
    }
    // In the draw pass ypos starts at minus the root's height, so ypos plus that height is the
    // part used. With a root of 3000 and ypos at -400 that is 2600, which is past a limit of 2560.
    int L = fonth() * guiautotab - ypos;
    if(L < curh) return true;
    for(int i = curlist >= 0 ? guilists[curlist].parent : -1; i >= 0; i = guilists[i].parent)
        if(L < guilists[i].h) return true;
    return false;
}

// the tab rules run before each item
bool gui::autotab()
{
    // An item laid out before any tab turns tabs off for this window. Otherwise an item at the
    // root that starts beyond the height limit opens a numbered tab first; at other depths nothing
    // is split, so a row stays whole.
    if(tabsel && guilayoutpass && !tabcount) tabsel = nullptr;
    else if(tabsel && autotabs && depth == 0 && fonth() * guiautotab < (guilayoutpass ? 0 : ypos) + curh)
        newtab(nullptr, tabcolour);
    return visible();
}

// Items of hidden tabs still take part in layout and still advance the position; only their
// drawing and hit test depend on this.
bool gui::visible() const { return !tabsel || *tabsel == tabcount; }

bool gui::ishit(int w, int h, int x, int y) const
{
    if(guihitwindow != this) return false;
    float hx = guihitpos[0], hy = guihitpos[1];
    if(widehitson) return horizontal() ? (x <= hx && hx < x + w) : (y <= hy && hy < y + h);
    // An item answers over the full thickness of its list, so in a column the pointer may be
    // anywhere along the row. The far edges are excluded, so two neighbours are not both hit.
    int aw = horizontal() ? w : curw, ah = horizontal() ? curh : h;
    return x <= hx && hx < x + aw && y <= hy && hy < y + ah;
}

// Sizes add up along the list and the largest one counts across it: 100 by 64 and 150 by 64 make a
// column of 150 by 128.
void gui::layoutitem(int w, int h)
{
    if(horizontal())
    {
        curw += w;
        curh = std::max(curh, h);
    }
    else
    {
        curh += h;
        curw = std::max(curw, w);
    }
}

static void advance(int w, int h)
{
    if(depth & 1) xpos += w;
    else ypos += h;
}

enum
{
    linetext = 0,
    linebutton = 1,
    linetitle = 2
};

int gui::textline(const char *text, int colour, const char *icon, int kind)
{
    // This must come before the position is used, since it may open a tab and move ypos back to
    // the top.
    bool vis = autotab();
    int tw = textwidth(text), fh = fonth();
    // Icon and text take fh - 4 for the icon, 10 for the gap and then the text: with fh 64 and
    // text 100 wide that is 170.
    int w = icon && text ? tw + fh + 6 : icon ? fh - 4 : text ? tw : 0, h = fh;
    if(guilayoutpass)
    {
        layoutitem(w, h);
        return 0;
    }
    bool hit = vis && ishit(w, h, xpos, ypos);
    if(vis)
    {
        int x = xpos;
        if(kind == linetitle && !horizontal()) x += (curw - w) / 2;
        bool held = hit && (guiclickflags & guiheld);
        if(icon)
        {
            guidraw.icon(icon, x, ypos, fh - 4, kind == linebutton && hit, kind == linebutton && held);
            x += fh - 4 + (text ? 10 : 0);
        }
        if(text)
        {
            if(kind == linetitle || (kind == linebutton && held)) guidraw.text(text, x + 4, ypos + 4, 0, 192, -1, -1);
            guidraw.text(text, x, ypos, kind == linebutton && hit ? 0xff0000 : colour, 255, -1, -1);
        }
    }
    advance(w, h);
    // A hit returns the current click flags plus guiover, so a caller can tell a release from mere
    // pointing. The layout pass returns 0, so a click is reported once per frame.
    return hit ? guiclickflags | guiover : 0;
}

int gui::textitem(const char *text, int colour, const char *icon) { return textline(text, colour, icon, linetext); }
int gui::buttonitem(const char *text, int colour, const char *icon) { return textline(text, colour, icon, linebutton); }
int gui::titleitem(const char *text, int colour, const char *icon) { return textline(text, colour, icon, linetitle); }

int gui::imagecell(texrecord *t, float scale_, bool overlaid, bool world, int rotation, int xoffset, int yoffset, texrecord *glow,
                   const fvec3 *glowcolour)
{
    bool vis = autotab();
    // A cell is two lines high at scale 1, and a scale of 0 counts as 1.
    int size = (int)(fonth() * 2 * (scale_ ? scale_ : 1));
    if(guilayoutpass)
    {
        layoutitem(size, size);
        return 0;
    }
    bool hit = vis && ishit(size, size, xpos, ypos);
    // A null picture draws nothing but keeps its space and still answers the pointer.
    if(vis && t)
        guidraw.imagecell(t, overlaid, world, xpos, ypos, world ? size : size - 4, hit, hit && (guiclickflags & guiheld),
                          rotation, xoffset, yoffset, glow, glowcolour);
    advance(size, size);
    return hit ? guiclickflags | guiover : 0;
}

int gui::imageitem(texrecord *t, float scale_, bool overlaid)
{
    return imagecell(t, scale_, overlaid, false, 0, 0, 0, nullptr, nullptr);
}

int gui::textureitem(texrecord *t, float scale_, int rotation, int xoffset, int yoffset, texrecord *glow, const fvec3 *glowcolour)
{
    return imagecell(t, scale_, true, true, rotation, xoffset, yoffset, glow, glowcolour);
}

void gui::slideritem(int *value, int minimum, int maximum, int colour, const char *label)
{
    bool vis = autotab();
    // The slider asks for no length along its track, since it stretches to the list's full size,
    // which is known only in the draw pass.
    int fh = fonth(), w = horizontal() ? fh : 0, h = horizontal() ? 0 : fh;
    if(guilayoutpass)
    {
        layoutitem(w, h);
        return;
    }
    // The position is saved because advance moves it before the label is drawn and the pointer
    // read.
    int x0 = xpos, y0 = ypos, H = curh, W = curw;
    if(vis)
    {
        if(horizontal()) guidraw.sliderquad(x0 + fh / 2 - 10, y0, x0 + fh / 2 + 10, y0 + H, false, 1);
        else guidraw.sliderquad(x0, y0 + fh / 2 - 10, x0 + W, y0 + fh / 2 + 10, true, 1);
    }
    bool hit = vis && ishit(horizontal() ? fh : W, horizontal() ? H : fh, x0, y0);
    advance(w, h);
    if(!vis) return;
    char number[16];
    if(!label)
    {
        snprintf(number, sizeof(number), "%d", *value);
        label = number;
    }
    int lw = textwidth(label);
    // Keeps the divisions below from dividing by zero. A range with maximum below minimum stays
    // negative, and the label still runs from one end to the other.
    int range = maximum != minimum ? maximum - minimum : 1;
    int lx, ly;
    if(horizontal())
    {
        lx = x0 + (fh - lw) / 2;
        // In a row the slider stands upright with the minimum at the bottom. The product is taken
        // in 64 bits so that a wide range does not overflow it.
        ly = y0 + (H - fh) - (int)((long long)(H - fh) * (*value - minimum) / range);
    }
    else
    {
        lx = x0 + fh / 2 - lw / 2 + (int)((long long)(W - lw) * (*value - minimum) / range);
        ly = y0;
    }
    bool held = guiclickflags & guiheld;
    if(hit)
    {
        if(held) guidraw.text(label, lx + 4, ly + 4, 0, 192, -1, -1);
        guidraw.text(label, lx, ly, 0xff0000, 255, -1, -1);
    }
    else guidraw.text(label, lx, ly, colour, 255, -1, -1);
    if(hit && held)
    {
        float u, t;
        if(horizontal())
        {
            // Measured upwards from the bottom, to match the way the label is placed.
            u = (y0 + H - fh / 2) - guihitpos[1];
            t = H - fh;
        }
        else
        {
            u = guihitpos[0] - x0 - fh / 2;
            t = W - lw;
        }
        // no free length: the value stays as it is
        if(t <= 0) return;
        // One is added to the span so that each value gets an equal share of the track. For 0 to 4
        // on 500 units, 450 gives 4.5 and so 4; the very end gives 5, which the clamp below brings
        // back to 4.
        int v = minimum + (int)(((maximum - minimum) + (minimum < maximum ? 1 : -1)) * u / t);
        int lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
        v = std::max(lo, std::min(hi, v));
        if(v != *value) *value = v;
    }
}

void gui::bar(float fraction, bool divider)
{
    bool vis = autotab();
    int fh = fonth(), w = horizontal() ? fh : 0, h = horizontal() ? 0 : fh;
    if(guilayoutpass)
    {
        layoutitem(w, h);
        return;
    }
    if(vis)
    {
        int x = xpos, y = ypos, H = curh, W = curw, t = (2 * fh) / 5;
        if(divider)
        {
            if(horizontal()) guidraw.sliderquad(x + fh / 2 - 5, y, x + fh / 2 + 5, y + H, false, 1);
            else guidraw.sliderquad(x, y + fh / 2 - 5, x + W, y + fh / 2 + 5, true, 1);
        }
        else if(horizontal())
        {
            if(fraction < 0.99f) guidraw.sliderquad(x + fh / 2 - t, y, x + fh / 2 + t, y + H, false, 0.375f);
            // An upright bar fills from the bottom: with H 400 and a fraction of 0.25 it starts
            // 300 down and covers the last 100.
            guidraw.sliderquad(x + fh / 2 - t, y + (int)(H * (1 - fraction)), x + fh / 2 + t, y + H, false, 1);
        }
        else
        {
            if(fraction < 0.99f) guidraw.sliderquad(x, y + fh / 2 - t, x + W, y + fh / 2 + t, true, 0.375f);
            guidraw.sliderquad(x, y + fh / 2 - t, x + (int)(W * fraction), y + fh / 2 + t, true, 1);
        }
    }
    advance(w, h);
}

void gui::dividerbar() { bar(0, true); }
void gui::fractionbar(float fraction) { bar(fraction, false); }

void gui::padalong(int count)
{
    int w = horizontal() ? count * fontw() : 0, h = horizontal() ? 0 : count * fonth();
    if(guilayoutpass) layoutitem(w, h);
    else advance(w, h);
}

// Sets a least thickness for the list. It has no draw step because items do not move across their
// list.
void gui::padacross(int count)
{
    int w = horizontal() ? 0 : count * fontw(), h = horizontal() ? count * fonth() : 0;
    if(guilayoutpass) layoutitem(w, h);
}

// Draws from the current position with the size of the list the given number of levels up,
// stopping at the root. It has to be called before the items it should lie behind.
void gui::backdrop(int colour, int upwidth, int upheight)
{
    if(guilayoutpass) return;
    auto up = [&](int levels, bool width)
    {
        int i = curlist;
        while(levels-- > 0 && i >= 0 && guilists[i].parent >= 0) i = guilists[i].parent;
        return i == curlist ? (width ? curw : curh) : (width ? guilists[i].w : guilists[i].h);
    };
    int w = up(upwidth, true), h = up(upheight, false);
    guidraw.quad(xpos, ypos, xpos + w, ypos + h, colour, 128);
}

void gui::widehits(bool on) { widehitson = on; }

// Adds a text field and returns its text in the pass where editing ends with a commit, otherwise
// null. The result points into the editor's own line, so a caller should copy it before the editor
// changes.
const char *gui::fielditem(const char *name, int colour, int length, int height, const char *initial, int mode)
{
    texteditor *e = fetcheditor(name, mode, false, initial);
    int fw = fontw(), fh = fonth();
    if(guilayoutpass)
    {
        // A bound field takes over a value changed elsewhere, but not during editing, which would
        // wipe out what is being typed.
        bool editing = e == focusededitor() && fieldstate != fieldnone;
        if(initial && e->mode == editorbound && !editing && strcmp(e->lines[0].text ? e->lines[0].text : "", initial))
            seteditortext(*e, initial);
        // A negative length means wrapping at that many characters: -20 wraps at 20 character
        // widths. A height of 0 or less means a single line.
        e->wrap = length < 0;
        e->maxx = e->wrap ? -1 : length;
        e->maxy = height <= 0 ? 1 : -1;
        e->pixelwidth = std::abs(length) * fw;
        if(e->wrap && e->maxy == 1)
        {
            int w, h;
            // A single wrapped line grows downwards with its text, so its height is measured
            // instead of taken from the height argument.
            measuretext(e->lines[0].text ? e->lines[0].text : "", w, h, e->pixelwidth);
            e->pixelheight = h;
        }
        else e->pixelheight = height > 0 ? height * fh : fh;
    }
    // The extra character width leaves half a character of margin on each side of the text.
    int w = fw + e->pixelwidth, h = e->pixelheight;
    bool several = e->maxy != 1, ownlist = several && !horizontal();
    // a box of several lines gets a list of its own so that its scroll slider stands beside it
    if(ownlist) openlist();
    bool vis = autotab();
    const char *result = nullptr;
    if(guilayoutpass) layoutitem(w, h);
    else
    {
        if(vis)
        {
            bool hit = ishit(w, h, xpos, ypos);
            if(hit && (guiclickflags & guipress))
            {
                e = fetcheditor(name, mode, true);
                e->mx = -1;
                e->my = e->cy;
                fieldstate = fieldediting;
            }
            bool editing = fieldstate != fieldnone && e == focusededitor();
            // Taken before the state changes below, so the field keeps its red outline in the pass
            // that ends the edit.
            bool outlined = editing;
            if(hit && editing && (guiclickflags & guiheld))
            {
                int py = (int)floorf(guihitpos[1] - ypos);
                int wrapw = e->wrap ? e->pixelwidth : -1, h0 = 0;
                // Walks down from the first shown line, adding up wrapped heights until the line
                // under the pointer is found or the next one no longer fits the box.
                for(int i = std::max(e->scroll, 0); i < e->lines.count; i++)
                {
                    const char *t = e->lines[i].text ? e->lines[i].text : "";
                    int lw, lh;
                    measuretext(t, lw, lh, wrapw);
                    if(h0 + lh > e->pixelheight) break;
                    if(h0 <= py && py <= h0 + lh)
                    {
                        int index = textindexat(t, (int)floorf(guihitpos[0] - (xpos + fw / 2)), py - h0, wrapw);
                        // A plain press places the cursor and a drag moves the mark, so the
                        // selection runs from the press point to the pointer.
                        if(guiclickflags & guidragged)
                        {
                            e->mx = index;
                            e->my = i;
                        }
                        else
                        {
                            e->cx = index;
                            e->cy = i;
                        }
                        break;
                    }
                    h0 += lh;
                }
            }
            if(editing)
            {
                // Moving the pointer off the field while editing ends the edit just as a commit
                // does, and the line under the cursor is returned.
                if(fieldstate == fieldcommit || (fieldstate == fieldediting && !hit))
                {
                    clampcursor(*e);
                    result = e->lines[e->cy].text ? e->lines[e->cy].text : "";
                    fieldstate = fieldnone;
                    e->used = e->mode != editorbound;
                }
                else if(fieldstate == fieldcancel)
                {
                    fieldstate = fieldnone;
                    e->used = e->mode != editorbound;
                }
                else fieldshown = true;
            }
            else fieldshown = true;
            guidraw.editor(*e, xpos + fw / 2, ypos, colour, hit && editing);
            if(outlined) guidraw.outline(xpos, ypos, xpos + w, ypos + h, 1, 0, 0);
            else
                guidraw.outline(xpos, ypos, xpos + w, ypos + h, ((colour >> 16) & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f,
                                (colour & 0xff) / 255.0f);
        }
        advance(w, h);
    }
    if(several)
    {
        // The number of lines that do not fit: 20 lines in a box 12 lines high can scroll by 8,
        // and without any there is no slider.
        int n = e->lines.count - (fh ? e->pixelheight / fh : 0);
        if(n > 0)
        {
            int old = e->scroll;
            slideritem(&e->scroll, 0, n, colour, nullptr);
            // The cursor goes to the new first shown line, so it does not stay behind in text
            // scrolled out of the box.
            if(e->scroll != old) e->cy = e->scroll;
        }
    }
    if(ownlist) closelist();
    return result;
}
