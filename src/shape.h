// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * shape.h: the falling shape. Choosing and making shapes, the catalogue of
 * start layouts and turns, the four game timers and shape_update, the game
 * logic of one frame.
 */
#ifndef SHAPE_H_INCLUDED
#define SHAPE_H_INCLUDED

/* Draws the next type and then makes the first shape of a game. */
void shape_init();

/* Draws the type of the coming shape into next_shape: 1..7. */
void create_next_shape();

/* Makes a falling shape of type next_shape from the four lowest free pool
 * entries, then draws the next type. Ends the game if the pool is short. */
void create_new_shape();

/* Start layouts: place the shape's four blocks at the top of the playfield. */
void build_shape_type_1();
void build_shape_type_2();
void build_shape_type_3();
void build_shape_type_4();
void build_shape_type_5();
void build_shape_type_6();
void build_shape_type_7();

/* Turns the falling shape, 'c' clockwise or 'a' anticlockwise, by its
 * type's entry below, as J and K do; a square never turns. */
void rotate_shape(char rot_type);

/* Turn of the falling shape of type 2..7: 'c' clockwise, 'a' anticlockwise.
 * A turn into a wall or onto another block is undone; the landing test for
 * turns runs either way. */
void initiate_rotate_2(char rot_type);
void initiate_rotate_3(char rot_type);
void initiate_rotate_4(char rot_type);
void initiate_rotate_5(char rot_type);
void initiate_rotate_6(char rot_type);
void initiate_rotate_7(char rot_type);

/* One quarter turn of a shape of type N out of rotation state M. */
void shape_2_rot_0(char direction);
void shape_2_rot_1(char direction);
void shape_2_rot_2(char direction);
void shape_2_rot_3(char direction);
void shape_3_rot_0(char direction);
void shape_3_rot_1(char direction);
void shape_4_rot_0(char direction);
void shape_4_rot_1(char direction);
void shape_5_rot_0(char direction);
void shape_5_rot_1(char direction);
void shape_6_rot_0(char direction);
void shape_6_rot_1(char direction);
void shape_6_rot_2(char direction);
void shape_6_rot_3(char direction);
void shape_7_rot_0(char direction);
void shape_7_rot_1(char direction);
void shape_7_rot_2(char direction);
void shape_7_rot_3(char direction);

/* Catalogue of the seven types, for drawing and checking. */
struct shape_turn {
    int offset[4][2]; /* dx, dy in pixels of blocks 0..3 */
    int next_state;
};
extern const int shape_layouts[8][4][2]; /* [type][block] = x, y; type 0 unused */
extern const int rotation_states[8];     /* number of rotation states per type */
/* [type][state][0 = 'c', 1 = 'a']; two-state types use one row for both. */
extern const shape_turn rotation_table[8][4][2];

/* The game logic of one frame. */
void shape_update();
/* Stops the play loop's four timers; the game is over. */
void remove_game_timers();

/* Timer callbacks: each adds 1 to its counter. */
void fall_timer();       /* fall_time, every fall_speed ms */
void fall_timer_2();     /* fall_time_2, every 20 ms */
void left_right_timer(); /* left_right_time, every 10 ms */
void rotate_timer();     /* rotate_time, every 4 ms */

#endif
