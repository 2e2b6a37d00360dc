// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * glyphs.h: rasterises a TrueType font into the glyph grid that Allegro's
 * datafile tools turn into a mono font: characters 32..126, sixteen to a
 * row, each in a cell of colour 0 with its set pixels in colour 1, the
 * cells framed by colour 255.
 */
#ifndef GLYPHS_H_INCLUDED
#define GLYPHS_H_INCLUDED

#include <allegro.h>

#include <string>

namespace glyphs
{

struct Metrics {
    int advance;    /* cell width: every character advances this far */
    int height;     /* cell height: the font's line height */
    int baseline;   /* row of the baseline inside a cell */
    int cap_top;    /* first row of a capital letter's ink */
    int pixel_size; /* the size the font was rendered at */
};

constexpr int kFirst = 32;
constexpr int kLast = 126;
constexpr int kPerRow = 16;

constexpr int kInk = 1;
constexpr int kFrame = 255;

/* Renders the font file at the pixel size that fits `advance` x `height`
 * cells. Throws std::runtime_error on failure. */
BITMAP *render_grid(const std::string &font_file, int advance, int height, Metrics *metrics);

} // namespace glyphs

#endif
