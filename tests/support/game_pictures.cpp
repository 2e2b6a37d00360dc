// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game_pictures.cpp: the game's screens drawn as they should be, and the
 * menu pointer found on one.
 */
#include "game_pictures.h"

#include <allegro.h>

#include "data/colours.h"
#include "gamedata.h"

namespace pictures
{

FONT *font_of(const DATAFILE *d)
{
    return static_cast<FONT *>(d[GD_FONT_MAIN].dat);
}

BITMAP *bitmap_of(const DATAFILE *d, int object)
{
    return static_cast<BITMAP *>(d[object].dat);
}

// 8-bit depth makes each pixel a palette index, so a frame can be compared index for index with
// the game's 256 colours.
frame_picture::frame_picture() : bmp(create_bitmap_ex(8, 640, 480))
{
    clear_to_color(bmp, 0);
}

frame_picture::~frame_picture()
{
    destroy_bitmap(bmp);
}

void draw_menu_picture(BITMAP *b, const DATAFILE *d, int bottom)
{
    // Each later fill covers the earlier ones, so this order builds background, panel, backdrop,
    // then menu box.
    clear_to_color(b, background_colour);
    rectfill(b, 20, 20, 620, 460, panel_colour);
    draw_sprite(b, bitmap_of(d, GD_BACKDROP), 120, 80);
    rectfill(b, 200, 180, 410, bottom, menu_box_colour);
}

bool pointer_shown(const DATAFILE *d, int x, int y, const shows_colour &shows)
{
    BITMAP *p = bitmap_of(d, GD_POINTER);
    for (int v = 0; v < p->h; v++)
        for (int u = 0; u < p->w; u++) {
            const int c = getpixel(p, u, v);
            // Colour 0 is the sprite mask and is skipped, so only the pointer's drawn pixels must
            // appear on screen.
            if (c != 0 && !shows(x + u, y + v, c))
                return false;
        }
    return true;
}

int pointer_entry(const DATAFILE *d, const shows_colour &shows)
{
    int found = -1;
    for (int n = 0; n < menu_entries; n++) {
        if (!pointer_shown(d, menu_pointer_x, menu_pointer_y(n), shows))
            continue;
        // A second match makes the answer ambiguous: if entries 1 and 3 both match, this returns
        // -1 at n = 3.
        if (found != -1)
            return -1;
        found = n;
    }
    return found;
}

} // namespace pictures
