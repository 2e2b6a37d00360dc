// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * blocks.h: the block pool and the tests on it. Resetting the pool, saving
 * and undoing a move of the falling shape, the bounds, overlap and landing
 * tests, the sideways move, and the removal of full rows with its scoring.
 */
#ifndef BLOCKS_H_INCLUDED
#define BLOCKS_H_INCLUDED

#include "global.h"

/* The pool entry of the falling shape's block k, 0..3. */
BLOCK &shape_block(int k);

/* Frees every block of the pool; blocks[k].id becomes k. */
void blocks_init();

/* Copies x, y of the shape's blocks to old_x, old_y. */
void save_current_coords();

/* Puts the shape's blocks back at old_x, old_y. */
void restore_old_coords();

/* Puts the shape back if a block lies outside the playfield; returns and
 * sets restored_flag. */
int check_out_of_bounds();

/* Puts the shape back if a block shares a cell with another block in use;
 * sets restore_rotation_flag. */
void rotation_collisions();

/* Landing test of the fall step: zeroes fall_time, marks the shape landed
 * if it rests, else moves it down one row. */
void block_collisions();

/* Landing test after a turn: as block_collisions, but keeps fall_time and
 * moves a free shape down only when fall_time is above 2. */
void rotate_block_collisions();

/* Moves the shape one column, 'l' left or 'r' right, if the cells are free
 * and in the playfield; nothing while no_move is 1. */
void side_collisions(char direction);

/* Removes the full rows, flashes them, and adds lines, level, fall speed
 * and score. */
void check_for_lines();

#endif
