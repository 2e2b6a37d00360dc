// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * palettes.h: the two 256-colour palettes of quadfall and the meaning of
 * their indices.
 *
 * The indices the game code draws with (text colours, clear colours) are
 * the game's own, in src/data/colours.h; the ramps named here are those of the
 * pictures the generator paints. Both palettes share the block colour
 * ramps, so the title logo built from blocks looks like the blocks of the
 * play screen.
 */
#ifndef PALETTES_H_INCLUDED
#define PALETTES_H_INCLUDED

#include <allegro.h>

#include "data/colours.h"

namespace pal
{

/* A block's colour ramp: kRampSize entries from the brightest highlight
 * (0) through the plain face (3) to the darkest edge (7). */
constexpr int kRampSize = 8;

/* Ramps painted by the pictures. */
constexpr int kTileRamp = 8;      /* play: area tile (3 entries) */
constexpr int kLogoShadow = 24;   /* title: drop shadow of the logo */
constexpr int kBlockRamps = 40;   /* both: block type t at 40 + 8 * (t - 1) */
constexpr int kGreyRamp = 96;     /* play: grey game-over block */
constexpr int kPatternRamp = 112; /* play: background pattern (6 entries) */
constexpr int kFlashRamp = 128;   /* play: line flash strip (16 entries) */

/* The background pattern's entries. */
constexpr int kPatternLit = kPatternRamp + 0;       /* cushion rim facing up and left */
constexpr int kPatternHalfLit = kPatternRamp + 1;   /* rim facing up and right */
constexpr int kPatternTop = kPatternRamp + 2;       /* flat top of a cushion */
constexpr int kPatternHalfShade = kPatternRamp + 3; /* rim facing down and left */
constexpr int kPatternShade = kPatternRamp + 4;     /* rim facing down and right */
constexpr int kPatternGroove = kPatternRamp + 5;    /* between the cushions */

constexpr int block_ramp(int type)
{
    return kBlockRamps + kRampSize * (type - 1);
}

void make_play_palette(PALETTE out);
void make_title_palette(PALETTE out);

} // namespace pal

#endif
