// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * play_screen.h: the play screen as a player sees it, read back from the
 * screen: the play screen come up, the cells of the playfield that show a
 * block, the pictures in them, and the grey game-over frame.
 */
#ifndef PLAY_SCREEN_H_INCLUDED
#define PLAY_SCREEN_H_INCLUDED

#include <set>
#include <string>

#include "../support/shape_catalogue.h"
#include "harness.h"

namespace e2e
{

/* Cells of the playfield, columns 0..13 and rows 0..19, ordered row by
 * row. */
using cell = playfield::cell;
using cell_set = std::set<cell>;

/* Waits until the play screen is up: the area tile and the play palette. */
bool wait_for_play_screen(int timeout_ms = screen_timeout_ms);

/* Cells of the playfield (its top-left corner at (100, 100), 15 x 15
 * pixels a cell) that show a block: anything but the area tile. */
cell_set occupied_cells(const screen_image &img);

/* The cells that show a block now: the playfield alone read from the
 * screen, quicker than the whole picture. */
cell_set occupied_cells_now();

/* `cells` moved `columns` to the right and `rows` down. */
cell_set shifted(const cell_set &cells, int columns, int rows);

/* The cells of `cells` that are not in `taken`. */
cell_set without(const cell_set &cells, const cell_set &taken);

/* "(col,row) ..." of the cells, for messages. */
std::string show_cells(const cell_set &cells);

/* Pixels of the next-shape area, x 400..474, y 100..174, that differ from
 * the area with no shape in it: its tiles and "NEXT". */
int next_area_differences(const screen_image &img);

/* The 15 x 15 square at (x0, y0) shows picture `object` of the built
 * gamedata.dat (a block, the grey block, the area tile) under the play
 * palette. */
bool shows_picture(const screen_image &img, int x0, int y0, int object);

/* "GAME OVER" at (260, 260) in the game-over colour of the play palette:
 * every pixel of its letters. */
bool game_over_text_shown(const screen_image &img);

/* The game-over frame: "GAME OVER" over the playfield, and every block
 * grey. */
bool is_game_over_frame(const screen_image &img);

/* Waits until the game-over frame is on screen. */
bool wait_for_game_over(int timeout_ms);

} // namespace e2e

#endif
