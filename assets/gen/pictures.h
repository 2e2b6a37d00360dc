// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pictures.h: the pictures of quadfall, painted pixel by pixel in palette
 * indices (see palettes.h). Every function returns a new 8-bit bitmap.
 */
#ifndef PICTURES_H_INCLUDED
#define PICTURES_H_INCLUDED

#include <allegro.h>

#include "glyphs.h"

namespace pictures
{

constexpr int kCell = 15; /* one playfield cell */

BITMAP *block(int ramp); /* a bevelled 15 x 15 block from a colour ramp */
BITMAP *area_tile();     /* the calm tile of the game areas */
BITMAP *pattern();       /* 64 x 64, seamless: the play-screen background */
BITMAP *flash_strip();   /* 210 x 15: a completed row lighting up */
BITMAP *swatch();        /* 16 x 16, pixel i has colour i: carries a palette */

/* The title sprite: the name of the game built from blocks, index 0
 * transparent, shown under the title palette. */
BITMAP *backdrop();

/* The menu pointer sprite, as tall as a line of text and lined up with the
 * capitals of a label drawn 2 pixels lower. */
BITMAP *pointer(const glyphs::Metrics &font);

} // namespace pictures

#endif
