// Text layout over hostile text (chat and names from the network are drawn with it): the first bytes
// choose the font's metrics and the wrap width, the rest is the text. Measuring, cursor placement and
// hit testing must stay inside the text and agree with each other.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
// the layout rule is plain arithmetic in the windowed interface layer, which the fuzz build leaves out
#include "engine/ui/textlayout.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 4) return 0;
    bitmapfont font;
    font.defaultwidth = data[0] % 40;
    font.defaultheight = 1 + data[1] % 64;
    int glyphs = data[2] % 100;
    for(int i = 0; i < glyphs; i++)
    {
        fontglyph g = { 0, 0, (short)((data[3] + i * 7) % 50), font.defaultheight };
        font.glyphs.append(g);
    }
    int wrap = data[3] < 64 ? -1 : data[3] * 2;
    std::string text((const char *)data + 4, size - 4);
    text = text.c_str(); // the layout reads up to the first NUL
    int len = (int)text.size();

    int w = 0, h = 0;
    measuretext(font, text.c_str(), w, h, wrap);
    if(w < 0 || h < font.defaultheight) abort();
    int ex, ey;
    textcursorpos(font, text.c_str(), len, ex, ey, wrap);
    if(ey + font.defaultheight != h) abort();
    for(int i = 0; i <= len; i += 1 + len / 16)
    {
        int x, y;
        textcursorpos(font, text.c_str(), i, x, y, wrap);
        if(x < 0 || y < 0 || y > ey) abort();
        int at = textindexat(font, text.c_str(), x, y, wrap);
        if(at < 0 || at > len) abort();
    }
    int far = textindexat(font, text.c_str(), 1 << 20, 1 << 20, wrap);
    if(far != len) abort();
    return 0;
}
