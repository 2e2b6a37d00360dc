// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * palettes.cpp: the colours of both palettes, the block ramps computed
 * from one face colour each.
 */
#include "palettes.h"

#include <algorithm>
#include <cmath>

namespace pal
{
namespace
{

struct Colour {
    double r, g, b; /* 0..255 */
};

/* Allegro palettes hold 6 bits per channel. */
RGB to_rgb(Colour c)
{
    auto six = [](double v) {
        return static_cast<unsigned char>(std::clamp(std::lround(v * 63.0 / 255.0), 0L, 63L));
    };
    return RGB{six(c.r), six(c.g), six(c.b), 0};
}

Colour mix(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scale(Colour c, double f)
{
    return {c.r * f, c.g * f, c.b * f};
}

void set(PALETTE p, int index, Colour c)
{
    p[index] = to_rgb(c);
}

/* Highlight, light, face-light, face, face-dark, shade, dark, darkest. */
void set_block_ramp(PALETTE p, int first, Colour face)
{
    const Colour white{255, 255, 255};
    set(p, first + 0, mix(face, white, 0.50));
    set(p, first + 1, mix(face, white, 0.27));
    set(p, first + 2, mix(face, white, 0.12));
    set(p, first + 3, face);
    set(p, first + 4, scale(face, 0.86));
    set(p, first + 5, scale(face, 0.68));
    set(p, first + 6, scale(face, 0.52));
    set(p, first + 7, scale(face, 0.36));
}

/* Faces of the seven block types: yellow, purple, blue, green, red, orange
 * and cyan, spread around the colour wheel so no two are confused. */
constexpr Colour kBlockFaces[7] = {
    {232, 196, 40}, {160, 76, 214}, {34, 78, 198},  {56, 178, 70},
    {210, 46, 52},  {236, 124, 28}, {36, 186, 200},
};

void set_block_ramps(PALETTE p)
{
    for (int t = 1; t <= 7; ++t)
        set_block_ramp(p, block_ramp(t), kBlockFaces[t - 1]);
}

void clear(PALETTE p)
{
    for (int i = 0; i < PAL_SIZE; ++i)
        p[i] = RGB{0, 0, 0, 0};
}

} // namespace

void make_play_palette(PALETTE p)
{
    clear(p);
    const Colour night{16, 18, 34};
    set(p, play_clear_colour, night);
    set(p, play_fill_colour, night);

    /* Area tile: a calm dark slate, lighter and darker rims marking the cells. */
    set(p, kTileRamp + 0, {38, 46, 74});
    set(p, kTileRamp + 1, {26, 32, 54});
    set(p, kTileRamp + 2, {15, 19, 34});

    set_block_ramps(p);
    set_block_ramp(p, kGreyRamp, {104, 106, 116});

    /* Background pattern: a muted indigo a little lighter than the game
     * areas, its rims and groove only a few steps away from it. */
    const Colour cushion{44, 50, 88};
    set(p, kPatternLit, mix(cushion, Colour{150, 160, 220}, 0.16));
    set(p, kPatternHalfLit, mix(cushion, Colour{150, 160, 220}, 0.08));
    set(p, kPatternTop, cushion);
    set(p, kPatternHalfShade, scale(cushion, 0.88));
    set(p, kPatternShade, scale(cushion, 0.76));
    set(p, kPatternGroove, scale(cushion, 0.62));

    /* Line flash: from warm gold at the rim to white in the middle. */
    for (int i = 0; i < 16; ++i)
        set(p, kFlashRamp + i, mix(Colour{250, 196, 70}, Colour{255, 255, 255}, i / 15.0));

    set(p, game_over_colour, {255, 232, 48});
    set(p, play_text_colour, {246, 246, 252});
}

void make_title_palette(PALETTE p)
{
    clear(p);
    set(p, menu_box_colour, {0, 0, 0});
    set(p, column_head_colour, {112, 206, 255});
    set(p, address_colour, {250, 214, 120});
    set(p, label_colour, {255, 150, 44});
    set(p, panel_colour, {30, 38, 88});
    set(p, background_colour, {8, 10, 28});
    set(p, item_colour, {244, 244, 250});
    set(p, kLogoShadow, {12, 14, 40});
    set_block_ramps(p);
}

} // namespace pal
