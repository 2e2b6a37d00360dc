/*
 * palettes.h: the two 256-colour palettes of quadfall and the meaning of
 * their indices.
 *
 * Indices named here are either drawn by the game code itself (text
 * colours, clear colours) or used by the pictures the generator paints.
 * Both palettes share the block colour ramps, so the title logo built from
 * blocks looks like the blocks of the play screen.
 */
#ifndef PALETTES_H_INCLUDED
#define PALETTES_H_INCLUDED

#include <allegro.h>

namespace pal
{

/* A block's colour ramp: kRampSize entries from the brightest highlight
 * (0) through the plain face (3) to the darkest edge (7). */
constexpr int kRampSize = 8;

/* Indices the game code draws with on the play screen. */
constexpr int kPlayClear = 3;     /* the screen is cleared to this */
constexpr int kPatternFill = 4;   /* rectfill colour in copy-pattern mode */
constexpr int kGameOverText = 33; /* "GAME OVER" over the grey blocks */
constexpr int kPlayText = 104;    /* every other play-screen text */

/* Indices the game code draws with on the title and menu screens. */
constexpr int kMenuBox = 0;      /* inside of the black menu box */
constexpr int kScoreHeads = 7;   /* high-score column heads */
constexpr int kContactText = 13; /* web address and e-mail lines */
constexpr int kLabelText = 14;   /* option labels, credits and help heads */
constexpr int kPanel = 15;       /* the large panel */
constexpr int kBackground = 16;  /* around the panel */
constexpr int kMenuText = 17;    /* menu items, titles and table rows */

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
