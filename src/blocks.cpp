// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * blocks.cpp: the block pool and every test that walks it. There is no
 * occupancy grid: a move is made on the shape's blocks in place and the
 * tests compare their pixel positions with every other block in use.
 */
#include "blocks.h"

#include "display.h"
#include "global.h"

BLOCK &shape_block(int k)
{
    return blocks[the_shape.building_blocks[k]];
}

namespace
{

/* 1 if pool entry j is another block in use: not one of the falling
 * shape's four, and not free. */
int other_block(int j)
{
    int self_blocks = 0;
    for (int k = 0; k < 4; k++)
        if (blocks[j].id == shape_block(k).id)
            self_blocks = 1;
    return self_blocks == 0 && blocks[j].used == 1;
}

/* The shape was found resting: start the fixing count at the first rest
 * after a fall only, so repeated landing tests do not delay the fixing. */
void shape_rests()
{
    if (start_fall_time_2 != 1) {
        start_fall_time_2 = 1;
        fall_time_2 = 0;
    }
    the_shape.landed = 1;
}

/* Marks the shape landed if a block lies in the bottom row or directly
 * above another block in use. */
void landing_walk()
{
    the_shape.landed = 0;
    for (int i = 0; i < 4; i++) {
        const BLOCK &b = shape_block(i);
        if (b.y + cell_size > boundary_array[3])
            shape_rests();
        for (int j = 0; j < block_count; j++)
            if (other_block(j) && blocks[j].y == b.y + cell_size && blocks[j].x == b.x)
                shape_rests();
    }
}

void fall_one_row()
{
    for (int k = 0; k < 4; k++)
        shape_block(k).y += cell_size;
    start_fall_time_2 = 0;
    fall_time_2 = 0;
}

/* Number of blocks in use whose top edge is at y. */
int blocks_in_line(int y)
{
    int count = 0;
    for (int j = 0; j < block_count; j++)
        if (blocks[j].used == 1 && blocks[j].y == y)
            count++;
    return count;
}

constexpr int row_length = 14;

/* Points for 1 to 4 rows removed at once. */
constexpr int line_points[5] = {0, 100, 400, 1000, 2000};

} // namespace

void blocks_init()
{
    for (int k = 0; k < block_count; k++) {
        blocks[k].id = k;
        blocks[k].x = 0;
        blocks[k].y = 0;
        blocks[k].old_x = 0;
        blocks[k].old_y = 0;
        blocks[k].used = 0;
    }
}

void save_current_coords()
{
    for (int k = 0; k < 4; k++) {
        shape_block(k).old_x = shape_block(k).x;
        shape_block(k).old_y = shape_block(k).y;
    }
}

void restore_old_coords()
{
    for (int k = 0; k < 4; k++) {
        shape_block(k).x = shape_block(k).old_x;
        shape_block(k).y = shape_block(k).old_y;
    }
}

int check_out_of_bounds()
{
    restored_flag = 0;
    for (int k = 0; k < 4 && restored_flag != 1; k++) {
        const BLOCK &b = shape_block(k);
        if (b.x < boundary_array[0] || b.x > boundary_array[2] || b.y < boundary_array[1] ||
            b.y > boundary_array[3]) {
            restore_old_coords();
            restored_flag = 1;
        }
    }
    return restored_flag;
}

void rotation_collisions()
{
    restore_rotation_flag = 0;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < block_count; j++) {
            /* The walk goes on after a hit, with the restored position. */
            if (other_block(j) && blocks[j].x == shape_block(i).x &&
                blocks[j].y == shape_block(i).y) {
                restore_rotation_flag = 1;
                restore_old_coords();
            }
        }
    }
}

void block_collisions()
{
    fall_time = 0;
    landing_walk();
    if (the_shape.landed != 1)
        fall_one_row();
}

void rotate_block_collisions()
{
    landing_walk();
    if (the_shape.landed != 1 && fall_time > 2)
        fall_one_row();
}

void side_collisions(char direction)
{
    int move_side_flag = 1;
    if (no_move == 1)
        return;

    int dx;
    if (direction == 'l')
        dx = -cell_size;
    else if (direction == 'r')
        dx = cell_size;
    else
        return;

    /* Only a block in the same row, right beside the shape, stops the move;
     * the walls are left to the bounds test after the move. */
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < block_count; j++)
            if (other_block(j) && blocks[j].x == shape_block(i).x + dx &&
                blocks[j].y == shape_block(i).y)
                move_side_flag = 0;

    if (move_side_flag == 1) {
        save_current_coords();
        for (int k = 0; k < 4; k++)
            shape_block(k).x += dx;
        check_out_of_bounds();
    }
}

void check_for_lines()
{
    int line_amount = 0;
    int line_flash_array[20] = {0};

    old_lines = lines;

    /* The rows to flash are those full before anything moves, where the
     * screen still shows them. */
    for (int i = 0; i < 20; i++)
        if (blocks_in_line(line_array[i]) == row_length)
            line_flash_array[i] = 1;

    int i = 0;
    while (i <= 19) {
        if (blocks_in_line(line_array[i]) != row_length) {
            i++;
            continue;
        }
        lines++;
        line_amount++;
        if (lines % 10 == 0) {
            level++;
            fall_speed -= level <= 10 ? 20 : 10;
            /* Deliberate: the fastest speed, 50 ms, is followed by 70 ms,
             * so level 16 falls slower than level 15. */
            if (fall_speed <= 49)
                fall_speed = 70;
        }
        for (int j = 0; j < block_count; j++)
            if (blocks[j].used == 1 && blocks[j].y == line_array[i])
                blocks[j].used = 0;
        for (int j = 0; j < block_count; j++)
            if (blocks[j].used == 1 && blocks[j].y < line_array[i])
                blocks[j].y += cell_size;
        /* Start again from the bottom row after every removal. */
        i = 1;
    }

    line_flash(line_flash_array);

    if (line_amount > 4)
        line_amount = 4;
    /* Added as unsigned so that a score past 2^31 wraps instead of
     * overflowing; it is shown as unsigned anyway. */
    score = static_cast<int32_t>(static_cast<uint32_t>(score) +
                                 static_cast<uint32_t>(line_points[line_amount]));
}
