// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game_pictures.h: what the game's screens should show, drawn with the
 * pictures and the font of a loaded gamedata.dat (the game's own `data`
 * in the unit tests, the built file that the end-to-end harness loads),
 * and the menu pointer found among the entries of a screen read back.
 */
#ifndef GAME_PICTURES_H_INCLUDED
#define GAME_PICTURES_H_INCLUDED

#include <functional>

struct BITMAP;
struct DATAFILE;
struct FONT;

namespace pictures
{

/* The game's font, and the picture `object` (a GD_ index), of `d`. */
FONT *font_of(const DATAFILE *d);
BITMAP *bitmap_of(const DATAFILE *d, int object);

/* A 640 x 480 picture in the game's 256 colours, cleared to colour 0:
 * the whole frame as it should be, for comparing pixel by pixel. */
struct frame_picture {
    BITMAP *bmp;
    frame_picture();
    ~frame_picture();
    frame_picture(const frame_picture &) = delete;
    frame_picture &operator=(const frame_picture &) = delete;
};

/* The picture every menu screen stands on, in the title palette's
 * colours: the background colour around the panel from (20, 20) to
 * (620, 460), the backdrop at (120, 80) drawn masked, and the black menu
 * box from (200, 180) down to y `bottom`. */
void draw_menu_picture(BITMAP *b, const DATAFILE *d, int bottom);

/* The title menu's six entries, START to EXIT: where the pointer stands
 * beside entry 0..5 (x 240; the entry's label at x 260, 2 pixels lower). */
constexpr int menu_entries = 6;
constexpr int menu_pointer_x = 240;
constexpr int menu_pointer_y(int entry)
{
    return 198 + 30 * entry;
}

/* Whether pixel (x, y) shows colour `index` of the title palette: how a
 * test reads the frame or the screen. */
using shows_colour = std::function<bool(int x, int y, int index)>;

/* Every pixel of the pointer picture, drawn masked at (x, y), is shown. */
bool pointer_shown(const DATAFILE *d, int x, int y, const shows_colour &shows);

/* The title-menu entry beside which the pointer stands; -1 for none, or
 * for several. */
int pointer_entry(const DATAFILE *d, const shows_colour &shows);

} // namespace pictures

#endif
