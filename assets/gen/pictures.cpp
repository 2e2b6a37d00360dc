// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pictures.cpp: the blocks, the tiles, the background pattern, the line
 * flash, the title sprite and the menu pointer.
 */
#include "pictures.h"

#include "palettes.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pictures
{
namespace
{

BITMAP *new_bitmap(int w, int h, int colour)
{
    BITMAP *b = create_bitmap_ex(8, w, h);
    if (!b)
        throw std::runtime_error("out of memory");
    clear_to_color(b, colour);
    return b;
}

/* A square block of side s at (x0, y0): a lit top and left rim, a shaded
 * bottom and right rim mitred along the diagonal, a face that darkens
 * towards the lower right and, on a full-size block, a small glint near the
 * top-left corner. */
void draw_block(BITMAP *b, int x0, int y0, int s, int ramp)
{
    const int bevel = s >= 12 ? 2 : 1;
    const int inner = s - 2 * bevel;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int top = y, left = x, bottom = s - 1 - y, right = s - 1 - x;
            int shade;
            if (x + y < s - 1) {
                const bool is_top = top <= left;
                const int d = is_top ? top : left;
                shade = d < bevel ? (is_top ? 0 : 1) + d : -1;
            } else {
                const bool is_bottom = bottom <= right;
                const int d = is_bottom ? bottom : right;
                shade = d < bevel ? (is_bottom ? 7 : 6) - d : -1;
            }
            if (shade < 0) {
                /* Face: lighter towards the top-left, darker towards the lower
                 * right, plain in between; small blocks keep a plain face. */
                const int d = (x - bevel) + (y - bevel); /* 0 .. 2 * (inner - 1) */
                shade = 3;
                if (s >= 12 && d < inner / 2)
                    shade = 2;
                else if (s >= 12 && d > 2 * (inner - 1) - inner / 2)
                    shade = 4;
            }
            putpixel(b, x0 + x, y0 + y, ramp + shade);
        }
    /* Glint. */
    if (s >= 12) {
        const int g = bevel + 1;
        putpixel(b, x0 + g, y0 + g, ramp + 0);
        putpixel(b, x0 + g + 1, y0 + g, ramp + 1);
        putpixel(b, x0 + g, y0 + g + 1, ramp + 1);
    }
}

/* Colours of a shape pressed out of a surface: the outer and inner pixel of
 * its lit rim, its face, the inner and outer pixel of its shadowed rim, and
 * the seam between two cells of the shape (-1: no seam). */
struct Emboss {
    int lit, lit_inner, face, shadow_inner, shadow, seam;
};

/* Which sides of a cell are edges of its shape. */
struct Open {
    bool up, left, down, right;
};

/* One s x s cell of an embossed shape at (x0, y0): rims where the shape
 * ends, lit above and to the left, shadowed below and to the right, mitred
 * along the diagonal where the two meet. */
void draw_shape_cell(BITMAP *b, int x0, int y0, int s, const Emboss &e, Open open)
{
    for (int v = 0; v < s; ++v)
        for (int u = 0; u < s; ++u) {
            int lit = -1, dark = -1;
            if ((v == 0 && open.up) || (u == 0 && open.left))
                lit = e.lit;
            else if ((v == 1 && open.up) || (u == 1 && open.left))
                lit = e.lit_inner;
            if ((v == s - 1 && open.down) || (u == s - 1 && open.right))
                dark = e.shadow;
            else if ((v == s - 2 && open.down) || (u == s - 2 && open.right))
                dark = e.shadow_inner;
            int colour = e.face;
            if (lit >= 0 && dark >= 0)
                colour = u + v < s - 1 ? lit : dark;
            else if (lit >= 0)
                colour = lit;
            else if (dark >= 0)
                colour = dark;
            else if (e.seam >= 0 && ((u == s - 1 && !open.right) || (v == s - 1 && !open.down)))
                colour = e.seam;
            putpixel(b, x0 + u, y0 + v, colour);
        }
}

/* Logo letters on a 5 x 7 grid of blocks, with an eighth row below the
 * baseline for the tail of the Q. '#' is a whole block; 1, 2, 3 and 4 are
 * half blocks cut along the diagonal that round off a top-left, top-right,
 * bottom-left and bottom-right corner. */
constexpr int kLetterRows = 8;
struct Letter {
    char ch;
    const char *rows[kLetterRows];
};
const Letter kLetters[] = {
    {'Q', {"1###2", "#...#", "#...#", "#...#", "#...#", "#...#", "3####", "...#4"}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "3###4", "....."}},
    {'A', {"1###2", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."}},
    {'D', {"####2", "#...#", "#...#", "#...#", "#...#", "#...#", "####4", "....."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#....", "....."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####", "....."}},
};

/* Whether pixel (u, v) of an s x s corner piece is inside it, and how far it
 * lies from the cut (0 = on the cut). */
bool in_corner(char kind, int u, int v, int s, int *from_cut)
{
    int d = 0;
    switch (kind) {
    case '1':
        d = u + v - (s - 1);
        break;
    case '2':
        d = v - u;
        break;
    case '3':
        d = u - v;
        break;
    case '4':
        d = (s - 1) - (u + v);
        break;
    default:
        return false;
    }
    *from_cut = d;
    return d >= 0;
}

/* One corner piece: the cut is a rim lit or shadowed by the way it faces. */
void draw_corner_cell(BITMAP *b, int x0, int y0, int s, char kind, const Emboss &e)
{
    const int rim = kind == '1'   ? e.lit
                    : kind == '2' ? e.lit_inner
                    : kind == '3' ? e.shadow_inner
                                  : e.shadow;
    for (int v = 0; v < s; ++v)
        for (int u = 0; u < s; ++u) {
            int d = 0;
            if (in_corner(kind, u, v, s, &d))
                putpixel(b, x0 + u, y0 + v, d == 0 ? rim : e.face);
        }
}

const Letter &letter(char ch)
{
    for (const Letter &l : kLetters)
        if (l.ch == ch)
            return l;
    throw std::runtime_error(std::string("no logo letter ") + ch);
}

} // namespace

BITMAP *block(int ramp)
{
    BITMAP *b = new_bitmap(kCell, kCell, 0);
    draw_block(b, 0, 0, kCell, ramp);
    return b;
}

BITMAP *area_tile()
{
    BITMAP *b = new_bitmap(kCell, kCell, pal::kTileRamp + 1);
    for (int i = 0; i < kCell; ++i) {
        putpixel(b, i, 0, pal::kTileRamp + 0);
        putpixel(b, 0, i, pal::kTileRamp + 0);
        putpixel(b, i, kCell - 1, pal::kTileRamp + 2);
        putpixel(b, kCell - 1, i, pal::kTileRamp + 2);
    }
    putpixel(b, kCell - 1, 0, pal::kTileRamp + 1);
    putpixel(b, 0, kCell - 1, pal::kTileRamp + 1);
    return b;
}

BITMAP *pattern()
{
    /* A quilt of diamonds 32 pixels across, each a low cushion: a flat top,
     * a rim two pixels wide lit from above (brighter on its upper left
     * edge than on its upper right) and shaded below, and a fine groove
     * between the cushions. The tones lie close together, so the wall
     * stays quiet behind the playfield. */
    constexpr int size = 64, period = 32, rim = 2;
    BITMAP *b = new_bitmap(size, size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int u = (x + y) % period;        /* across the / lines */
            const int v = (x - y + size) % period; /* across the \ lines */
            const int du = std::min(u, period - u), dv = std::min(v, period - v);
            int tone = pal::kPatternTop;
            if (du == 0 || dv == 0)
                tone = pal::kPatternGroove;
            else if (std::min(du, dv) <= rim) {
                if (du <= dv)
                    tone = u <= rim ? pal::kPatternLit : pal::kPatternShade;
                else
                    tone = v <= rim ? pal::kPatternHalfShade : pal::kPatternHalfLit;
            }
            putpixel(b, x, y, tone);
        }
    return b;
}

BITMAP *flash_strip()
{
    const int w = 14 * kCell, h = kCell;
    BITMAP *b = new_bitmap(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int from_edge = std::min(y, h - 1 - y); /* 0..7 */
            int level = std::min(15, 3 + from_edge * 2);
            if (x % kCell == kCell - 1 || x % kCell == 0)
                level = std::max(0, level - 5);
            putpixel(b, x, y, pal::kFlashRamp + level);
        }
    return b;
}

BITMAP *swatch()
{
    BITMAP *b = new_bitmap(16, 16, 0);
    for (int i = 0; i < 256; ++i)
        putpixel(b, i % 16, i / 16, i);
    return b;
}

BITMAP *backdrop()
{
    const std::string title = "QUADFALL";
    const int w = 400, h = 100;
    const int cell = 9, gap = 5, shadow = 3;
    const int letter_w = 5 * cell;
    const int title_w = static_cast<int>(title.size()) * (letter_w + gap) - gap;
    /* Centred across, and as high as it goes: the sprite is drawn 100 pixels
     * below the top of the panel and the menu box covers its last rows. */
    const int x0 = (w - title_w - shadow) / 2, y0 = 4;
    BITMAP *b = new_bitmap(w, h, 0);
    /* Rainbow order through the block colours: red, orange, yellow, green,
     * cyan, blue, purple, and red again. */
    const int colours[] = {5, 6, 1, 4, 7, 3, 2, 5};
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < title.size(); ++i) {
            const Letter &l = letter(title[i]);
            auto at = [&l](int r, int c) {
                return r >= 0 && r < kLetterRows && c >= 0 && c < 5 ? l.rows[r][c] : '.';
            };
            auto filled = [&at](int r, int c) { return at(r, c) != '.'; };
            const int ramp = pal::block_ramp(colours[i]);
            const Emboss shades{ramp + 0, ramp + 1, ramp + 3, ramp + 5, ramp + 7, ramp + 4};
            const int lx = x0 + static_cast<int>(i) * (letter_w + gap);
            for (int r = 0; r < kLetterRows; ++r)
                for (int c = 0; c < 5; ++c) {
                    const char kind = at(r, c);
                    const int x = lx + c * cell, y = y0 + r * cell;
                    if (kind == '.')
                        continue;
                    if (pass == 0) {
                        /* The drop shadow of the piece, in one flat colour. */
                        for (int v = 0; v < cell; ++v)
                            for (int u = 0; u < cell; ++u) {
                                int d = 0;
                                if (kind == '#' || in_corner(kind, u, v, cell, &d))
                                    putpixel(b, x + shadow + u, y + shadow + v, pal::kLogoShadow);
                            }
                    } else if (kind == '#') {
                        draw_shape_cell(b, x, y, cell, shades,
                                        {!filled(r - 1, c), !filled(r, c - 1), !filled(r + 1, c),
                                         !filled(r, c + 1)});
                    } else {
                        draw_corner_cell(b, x, y, cell, kind, shades);
                    }
                }
        }
    return b;
}

BITMAP *pointer(const glyphs::Metrics &font)
{
    /* The label's capitals span rows cap_top..baseline-1 of its text line and
     * the sprite is drawn 2 pixels above the label, so here they span rows
     * cap_top+2..baseline+1. The arrow reaches one row past them each way. */
    const int w = 15, h = font.height;
    const int top = font.cap_top + 1, bottom = std::min(h - 1, font.baseline + 2);
    const int mid2 = top + bottom;      /* twice the middle row */
    const int span2 = bottom - top + 1; /* twice the half height */
    BITMAP *b = new_bitmap(w, h, 0);
    const int ramp = pal::block_ramp(1);
    for (int y = top; y <= bottom; ++y) {
        const int dy2 = std::abs(2 * y - mid2);
        const int len = std::max(1, (span2 - dy2) * (w - 1) / span2 + 1);
        const bool upper = 2 * y < mid2;
        for (int x = 0; x < len; ++x) {
            int shade = upper ? 2 : 4;
            if (dy2 <= 1)
                shade = 3;
            if (x == 0)
                shade = 1;
            else if (x == len - 1)
                shade = upper ? 1 : 6;
            putpixel(b, x, y, ramp + shade);
        }
    }
    return b;
}

} // namespace pictures
