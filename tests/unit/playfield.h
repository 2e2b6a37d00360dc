// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * playfield.h: small helpers for the shape tests. They set up the game's
 * real pool and falling shape in a known layout, with cells named by column
 * and row, and read the shape back as cells.
 */
#ifndef PLAYFIELD_H_INCLUDED
#define PLAYFIELD_H_INCLUDED

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../support/highscore_file.h"

#include "blocks.h"
#include "game_display.h"
#include "global.h"
#include "shape.h"
#include "shape_catalogue.h"

namespace playfield
{

inline cell cell_of(const BLOCK &b)
{
    return {(b.x - 100) / 15, (b.y - 100) / 15};
}

/* Where the falling shape's blocks 0..3 are now. */
inline shape_cells cells_of_shape()
{
    shape_cells out;
    for (int k = 0; k < 4; k++)
        out[k] = cell_of(shape_block(k));
    return out;
}

/* Where the shape's blocks were before the latest move attempt. */
inline shape_cells old_cells_of_shape()
{
    shape_cells out;
    for (int k = 0; k < 4; k++)
        out[k] = {(shape_block(k).old_x - 100) / 15, (shape_block(k).old_y - 100) / 15};
    return out;
}

/* An empty pool, no keys held, every counter and flag at rest, and a fall
 * period so long that the fall timer does not tick during a test. */
inline void reset()
{
    /* The game's timers off, so that no tick arrives while a test runs. */
    remove_game_timers();
    blocks_init();
    the_shape = SHAPE{};
    i_leftkey = i_rightkey = i_downkey = i_clockwise = i_anticlockwise = 0;
    game_end_flag = start_game_flag = 0;
    downkey_count = clockwise_count = anticlockwise_count = left_right_count = 0;
    lines = old_lines = level = 0;
    score = 0;
    fall_speed = 60000;
    draw_gray_blocks = table_entry_flag = restored_flag = 0;
    fall_time = fall_time_2 = left_right_time = rotate_time = 0;
    no_move = start_fall_time_2 = restore_rotation_flag = no_call_block_collisions = 0;
    next_shape = 1;
}

/* A fixed block at a cell, in the lowest free pool entry; returns its index. */
inline int put_block(cell c, int type = 1)
{
    for (int j = 0; j < block_count; j++) {
        if (blocks[j].used == 0) {
            blocks[j].used = 1;
            blocks[j].x = col_x(c.col);
            blocks[j].y = row_y(c.row);
            blocks[j].block_bitmap = type;
            return j;
        }
    }
    return -1;
}

/* Fixed blocks in a row, in every column but those listed. */
inline void fill_row(int row, std::vector<int> gaps = {}, int type = 1)
{
    for (int col = 0; col < 14; col++)
        if (std::find(gaps.begin(), gaps.end(), col) == gaps.end())
            put_block({col, row}, type);
}

/* Makes a shape of `type` through the game's own create_new_shape, then
 * sets it to `state` with its pivot at `pivot` (the square's block 0). */
inline void place_shape(int type, int state, cell pivot)
{
    next_shape = type;
    create_new_shape();
    shape_cells cells = layout_at(type, state, pivot);
    for (int k = 0; k < 4; k++) {
        shape_block(k).x = col_x(cells[k].col);
        shape_block(k).y = row_y(cells[k].row);
        shape_block(k).old_x = shape_block(k).x;
        shape_block(k).old_y = shape_block(k).y;
    }
    the_shape.current_rotation = state;
}

/* The turn of the shape's type, as the J and K keys reach it. */
inline void turn(char direction)
{
    rotate_shape(direction);
}

/* A highscore.dat in the game's working directory whose five scores are
 * all `each`; start_game_display() has made that directory. */
inline void write_highscores(int32_t each)
{
    const files::score_entry ace = {"ACE", each};
    files::write_bytes(game_work_dir() + "/highscore.dat",
                       files::table_file(std::vector<files::score_entry>(5, ace)));
}

/* Cells moved down by `rows`. */
inline shape_cells lowered(shape_cells cells, int rows)
{
    for (cell &c : cells)
        c.row += rows;
    return cells;
}

} // namespace playfield

#endif
