// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * glyphs.cpp: the font grid, rendered with FreeType's hinted one-bit
 * rasteriser so that every stroke sits on whole pixels.
 */
#include "glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace glyphs
{
namespace
{

struct Glyph {
    int left = 0, top = 0; /* offset of the ink from the pen position, y up */
    int width = 0, rows = 0;
    std::vector<unsigned char> ink; /* width * rows, 1 = set */
};

struct Library {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Library()
    {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

/* Hinted one-bit rendering: crisp strokes snapped to the pixel grid. */
Glyph load_glyph(FT_Face face, int ch)
{
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        throw std::runtime_error("cannot render character " + std::to_string(ch));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows > 0)
        throw std::runtime_error("font renderer gave no one-bit bitmap");
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.ink.resize(static_cast<size_t>(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            const unsigned char byte = bm.buffer[y * bm.pitch + x / 8];
            g.ink[y * g.width + x] = (byte >> (7 - x % 8)) & 1;
        }
    return g;
}

struct Rendered {
    std::vector<Glyph> glyphs; /* kFirst..kLast */
    int pen_x = 0;             /* where the pen starts inside the cell */
    int ascent = 0, descent = 0;
};

Rendered render_all(FT_Face face, int pixel_size, int advance)
{
    if (FT_Set_Pixel_Sizes(face, 0, pixel_size))
        throw std::runtime_error("cannot set font size");
    Rendered r;
    for (int ch = kFirst; ch <= kLast; ++ch) {
        Glyph g = load_glyph(face, ch);
        if (g.rows > 0) {
            r.ascent = std::max(r.ascent, g.top);
            r.descent = std::max(r.descent, g.rows - g.top);
        }
        r.glyphs.push_back(std::move(g));
    }
    const int font_advance = static_cast<int>(face->glyph->advance.x >> 6);
    r.pen_x = (advance - font_advance) / 2;
    return r;
}

bool fits(const Rendered &r, int advance, int height)
{
    if (r.ascent + r.descent > height)
        return false;
    for (const Glyph &g : r.glyphs)
        if (g.rows > 0 && (r.pen_x + g.left < 0 || r.pen_x + g.left + g.width > advance))
            return false;
    return true;
}

} // namespace

BITMAP *render_grid(const std::string &font_file, int advance, int height, Metrics *metrics)
{
    Library ft;
    if (FT_Init_FreeType(&ft.lib))
        throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(ft.lib, font_file.c_str(), 0, &ft.face))
        throw std::runtime_error("cannot open font " + font_file);

    /* The largest size whose every glyph fits the cell. */
    Rendered best;
    bool found = false;
    int size = height + 4;
    for (; size >= 6 && !found; --size) {
        best = render_all(ft.face, size, advance);
        found = fits(best, advance, height);
    }
    if (!found)
        throw std::runtime_error("font does not fit the requested cell");

    /* Rows left over are shared out above and below the glyphs; the top of
     * the capitals is taken from the letter H. */
    const int baseline = height - best.descent - (height - best.ascent - best.descent) / 2;
    const Glyph &h = best.glyphs['H' - kFirst];
    metrics->pixel_size = size + 1;
    metrics->advance = advance;
    metrics->height = height;
    metrics->baseline = baseline;
    metrics->cap_top = baseline - h.top;

    const int count = kLast - kFirst + 1;
    const int rows = (count + kPerRow - 1) / kPerRow;
    BITMAP *grid = create_bitmap_ex(8, kPerRow * (advance + 1) + 1, rows * (height + 1) + 1);
    if (!grid)
        throw std::runtime_error("out of memory");
    clear_to_color(grid, kFrame);
    for (int i = 0; i < count; ++i) {
        const int cx = 1 + (i % kPerRow) * (advance + 1);
        const int cy = 1 + (i / kPerRow) * (height + 1);
        rectfill(grid, cx, cy, cx + advance - 1, cy + height - 1, 0);
        const Glyph &g = best.glyphs[i];
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.ink[y * g.width + x])
                    putpixel(grid, cx + best.pen_x + g.left + x, cy + baseline - g.top + y, kInk);
    }
    return grid;
}

} // namespace glyphs
