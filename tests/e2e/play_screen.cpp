// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * play_screen.cpp: the play screen read back.
 */
#include "play_screen.h"

#include <allegro.h>
#include <string>

#include "../../src/data/colours.h"
#include "game_pictures.h"
#include "gamedata.h"
#include "screen_checks.h"

namespace e2e
{

namespace
{

// The playfield is 14 columns by 20 rows of 15-pixel squares, so occupied_cells_now grabs 210 x
// 300 pixels starting at (100, 100).
constexpr int columns = 14, rows = 20;

/* Pixels of the 15 x 15 square at (x0, y0) that differ from picture
 * `object` under the play palette. */
int square_differences(const screen_image &img, int x0, int y0, int object)
{
    // The picture is fetched from the built gamedata on each call, and all its pixels are compared
    // with the screen through the play palette's colours; 0 means the square matches exactly.
    return differences(img, x0, y0, pictures::bitmap_of(built_gamedata(), object), GD_PAL_PLAY);
}

} // namespace

bool wait_for_play_screen(int timeout_ms)
{
    // The square at (550, 340) should show the area tile; it matches only once that tile is drawn
    // under the play palette's colours, and the whole screen is grabbed again on each poll.
    return wait_until([] { return square_differences(grab_screen(), 550, 340, GD_TILE) == 0; },
                      timeout_ms);
}

cell_set occupied_cells(const screen_image &img)
{
    /* A cell shows a block when more than 20 of its pixels are not the
     * tile's. */
    cell_set out;
    // A cell counts as occupied from 21 differing pixels upward; a cell with 20 or fewer stays out
    // of the set.
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            if (square_differences(img, playfield::col_x(c), playfield::row_y(r), GD_TILE) > 20)
                out.insert({c, r});
    return out;
}

cell_set occupied_cells_now()
{
    // Only the playfield rectangle is grabbed, but the image is still read at screen coordinates,
    // the way pixel_at reads a one-pixel grab at (x, y).
    return occupied_cells(grab_picture(100, 100, 15 * columns, 15 * rows));
}

cell_set shifted(const cell_set &cells, int columns_right, int rows_down)
{
    cell_set out;
    // For example {(3, 0)} shifted 2 right and 1 down gives {(5, 1)}; nothing is clamped, so cells
    // may leave the 14 x 20 field or go negative.
    for (const cell &c : cells)
        out.insert({c.col + columns_right, c.row + rows_down});
    return out;
}

cell_set without(const cell_set &cells, const cell_set &taken)
{
    cell_set out;
    // Cells found in `taken` are dropped; cells of `taken` that are not in `cells` have no effect.
    for (const cell &c : cells)
        if (!taken.count(c))
            out.insert(c);
    return out;
}

int next_area_differences(const screen_image &img)
{
    const DATAFILE *data = built_gamedata();
    pictures::frame_picture expected;
    // The expected picture is the empty area: a 5 x 5 grid of tiles covering 400..474 by 100..174,
    // with "NEXT" drawn over it at (415, 155), so any shape drawn there shows up as differences.
    for (int c = 0; c < 5; c++)
        for (int r = 0; r < 5; r++)
            blit(pictures::bitmap_of(data, GD_TILE), expected.bmp, 0, 0, 400 + 15 * c, 100 + 15 * r,
                 15, 15);
    textout_ex(expected.bmp, pictures::font_of(data), "NEXT", 415, 155, play_text_colour, -1);
    return differences(img, expected.bmp, GD_PAL_PLAY, 400, 100, 474, 174);
}

bool shows_picture(const screen_image &img, int x0, int y0, int object)
{
    return square_differences(img, x0, y0, object) == 0;
}

bool game_over_text_shown(const screen_image &img)
{
    FONT *font = pictures::font_of(built_gamedata());
    const char text[] = "GAME OVER";
    // The text is drawn alone on an 8-bit bitmap cleared to 0, so its pixels of game_over_colour
    // are exactly the letters; only those are checked on screen, offset by (260, 260), and the
    // gaps between the letters are not.
    BITMAP *letters = create_bitmap_ex(8, text_length(font, text), text_height(font));
    clear_to_color(letters, 0);
    textout_ex(letters, font, text, 0, 0, game_over_colour, -1);
    const rgb ink = palette_colour(GD_PAL_PLAY, game_over_colour);
    int letter_pixels = 0, wrong = 0;
    for (int y = 0; y < letters->h; y++)
        for (int x = 0; x < letters->w; x++)
            if (getpixel(letters, x, y) == game_over_colour) {
                letter_pixels++;
                wrong += !near(img.at(260 + x, 260 + y), ink);
            }
    destroy_bitmap(letters);
    // letter_pixels > 0 stops a rendering with no letter pixels from passing.
    return letter_pixels > 0 && wrong == 0;
}

bool is_game_over_frame(const screen_image &img)
{
    /* "GAME OVER" stands at (260, 260), over columns 10 to 13 of rows 10
     * and 11; every other cell that is not empty shows the grey block. */
    if (!game_over_text_shown(img))
        return false;
    int grey = 0;
    for (const cell &c : occupied_cells(img)) {
        // The text covers rows 10 and 11 from column 10 on; those cells read as occupied without
        // showing a block, so they are skipped.
        if ((c.row == 10 || c.row == 11) && c.col >= 10)
            continue;
        if (!shows_picture(img, playfield::col_x(c.col), playfield::row_y(c.row), GD_BLOCK_GREY))
            return false;
        grey++;
    }
    // At least 4 grey blocks are required, so the text over a field with fewer grey blocks is not
    // taken as the game-over frame.
    return grey >= 4;
}

bool wait_for_game_over(int timeout_ms)
{
    return wait_until([] { return is_game_over_frame(grab_screen()); }, timeout_ms);
}

std::string show_cells(const cell_set &cells)
{
    std::string s;
    // For example {(3, 0), (4, 0)} gives "(3,0) (4,0) " with a trailing space; an empty set gives
    // an empty string.
    for (const cell &c : cells)
        s += "(" + std::to_string(c.col) + "," + std::to_string(c.row) + ") ";
    return s;
}

} // namespace e2e
