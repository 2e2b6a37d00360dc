// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frame_cost.cpp: the game's own work in one frame with the playfield as
 * full as it can be, for valgrind's callgrind to count in instructions.
 * Linked with the game's modules; nothing of the game is changed.
 *
 * The pool holds 250 blocks: 246 fixed ones fill rows 2 to 19 with 13
 * blocks each (one cell of every row left open, so no row is complete) and
 * row 1 with 12, and the last four are the falling square in rows 0 and 1,
 * resting on row 2. Every block of the pool is in use.
 *
 *   frame_cost compose   one play frame composed into buffer:
 *                        background_draw, next_shape_draw, blocks_draw,
 *                        text_write (what display_update draws before it
 *                        shows the frame)
 *   frame_cost update    one shape_update pass whose fall step runs the
 *                        landing test over the whole pool
 *
 * Each runs the work once to warm up (the library's first calls resolve
 * their symbols and make their tables) and then once more inside
 * measured_compose or measured_update, the function callgrind is told to
 * count (--toggle-collect). Run without callgrind it only checks that the
 * set-up holds.
 */
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blocks.h"
#include "display.h"
#include "gamedata.h"
#include "global.h"
#include "shape.h"

namespace
{

/* The open cell of row r (2..19): a different column from row to row. */
int open_column(int row)
{
    return (row * 5) % 14;
}

int fill_playfield()
{
    blocks_init();
    int j = 0;
    for (int row = 19; row >= 2; row--) {
        for (int column = 0; column < 14; column++) {
            if (column == open_column(row))
                continue;
            blocks[j].x = 100 + 15 * column;
            blocks[j].y = 100 + 15 * row;
            blocks[j].block_bitmap = 1 + (row + column) % 7;
            blocks[j].used = 1;
            j++;
        }
    }
    /* Row 1: all but columns 5 and 6, where the square's lower half is. */
    for (int column = 0; column < 14; column++) {
        if (column == 5 || column == 6)
            continue;
        blocks[j].x = 100 + 15 * column;
        blocks[j].y = 115;
        blocks[j].block_bitmap = 1 + (1 + column) % 7;
        blocks[j].used = 1;
        j++;
    }
    int fixed = j;
    /* The falling square from the last four blocks: columns 5 and 6, rows
     * 0 and 1. */
    the_shape = SHAPE{};
    the_shape.type = 1;
    const int cells[4][2] = {{5, 0}, {5, 1}, {6, 0}, {6, 1}};
    for (int k = 0; k < 4; k++, j++) {
        blocks[j].x = 100 + 15 * cells[k][0];
        blocks[j].y = 100 + 15 * cells[k][1];
        blocks[j].block_bitmap = 1;
        blocks[j].used = 1;
        the_shape.building_blocks[k] = blocks[j].id;
    }
    return fixed;
}

/* What the play screen shows beside the field. */
void set_counts()
{
    next_shape = 7;
    next_shape_flag = 1;
    lines = 187;
    old_lines = lines; /* no lines sound in the measured frame */
    level = 18;
    score = 98765;
    draw_gray_blocks = 0;
}

/* A pass in which no key is held, the shape is not resting yet, and the
 * fall step is due: the landing test walks the whole pool for each of the
 * shape's four blocks and finds the square resting on row 2. */
void set_pass()
{
    fill_playfield();
    i_leftkey = i_rightkey = i_downkey = i_clockwise = i_anticlockwise = 0;
    left_right_count = downkey_count = clockwise_count = anticlockwise_count = 0;
    game_end_flag = 0;
    no_move = 0;
    start_fall_time_2 = 0;
    fall_speed = 300;
    the_shape.landed = 0;
    fall_time_2 = 0;
    left_right_time = 0;
    rotate_time = 0;
    fall_time = 2;
}

void compose()
{
    background_draw();
    if (next_shape_flag == 1)
        next_shape_draw();
    blocks_draw();
    text_write();
}

} // namespace

extern "C" __attribute__((noinline)) void measured_compose()
{
    compose();
}

extern "C" __attribute__((noinline)) void measured_update()
{
    shape_update();
}

int main(int argc, char **argv)
{
    const char *what = argc > 1 ? argv[1] : "";
    bool do_compose = std::strcmp(what, "compose") == 0;
    bool do_update = std::strcmp(what, "update") == 0;
    if (!do_compose && !do_update) {
        std::fprintf(stderr, "usage: frame_cost compose|update\n");
        return 2;
    }

    /* The library and its timer, as the game starts them; no mode is set:
     * memory bitmaps, the data file and the timer are all the frame
     * needs. */
    if (allegro_init() != 0 || install_timer() != 0) {
        std::fprintf(stderr, "frame_cost: cannot start the library\n");
        return 1;
    }
    set_color_depth(8);
    data = load_datafile(QUADFALL_BUILD_DIR "/gamedata.dat");
    if (!data) {
        std::fprintf(stderr, "frame_cost: cannot load %s/gamedata.dat\n", QUADFALL_BUILD_DIR);
        return 1;
    }
    buffer = create_bitmap(screen_width, screen_height);
    pattern = create_bitmap(64, 64);
    clear(buffer);
    blit(static_cast<BITMAP *>(data[GD_PATTERN].dat), pattern, 0, 0, 0, 0, 64, 64);

    int fixed_blocks = fill_playfield();
    int used = 0;
    for (const BLOCK &b : blocks)
        used += b.used == 1;
    if (fixed_blocks != 246 || used != block_count) {
        std::fprintf(stderr, "frame_cost: the playfield is not full (%d fixed, %d in use)\n",
                     fixed_blocks, used);
        return 1;
    }

    if (do_compose) {
        set_counts();
        compose();
        measured_compose();
    } else {
        set_pass();
        shape_update();
        set_pass();
        measured_update();
        if (the_shape.landed != 1 || game_end_flag != 0) {
            std::fprintf(stderr, "frame_cost: the pass did not find the shape resting\n");
            return 1;
        }
    }
    std::printf("frame_cost %s: %d blocks in use, %d of them fixed\n", what, used, fixed_blocks);

    remove_int(fall_timer);
    remove_int(fall_timer_2);
    remove_int(left_right_timer);
    remove_int(rotate_timer);
    destroy_bitmap(pattern);
    destroy_bitmap(buffer);
    unload_datafile(data);
    return 0;
}
END_OF_MAIN()
