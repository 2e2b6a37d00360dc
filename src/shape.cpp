// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * shape.cpp: the falling shape. The choice of the next type, the making of
 * a shape from the pool, the catalogue of start layouts and quarter turns,
 * the game timers, and shape_update, which moves, turns, drops and fixes
 * the shape once per frame.
 */
#include "shape.h"

#include <allegro.h>
#include <cstdlib>
#include <ctime>

#include "blocks.h"
#include "global.h"
#include "highscore.h"
#include "input.h"

/* Start layouts: x, y in pixels of blocks 0..3. Every layout lies in rows
 * 0 and 1, columns 5 to 8. */
const int shape_layouts[8][4][2] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{190, 100}, {190, 115}, {205, 100}, {205, 115}}, /* square */
    {{190, 100}, {190, 115}, {175, 100}, {205, 100}}, /* three, one under the middle */
    {{175, 100}, {190, 100}, {205, 100}, {220, 100}}, /* straight four */
    {{190, 100}, {205, 100}, {175, 115}, {190, 115}}, /* top pair right of the lower */
    {{190, 100}, {175, 100}, {205, 115}, {190, 115}}, /* top pair left of the lower */
    {{175, 100}, {190, 100}, {205, 100}, {205, 115}}, /* three, one under the right end */
    {{175, 100}, {190, 100}, {205, 100}, {175, 115}}, /* three, one under the left end */
};

const int rotation_states[8] = {0, 1, 4, 2, 2, 2, 4, 4};

/* Quarter turns. Each row adds its offsets to blocks 0..3 and names the
 * state that follows if the turn stands. The pivot block (0 for types 2, 4,
 * 5; 1 for types 3, 6, 7) never moves. For types 3, 4 and 5 either key uses
 * the 'c' column. */
const shape_turn rotation_table[8][4][2] = {
    {},
    {},
    {
        /* type 2 */
        {{{{0, 0}, {-15, -15}, {15, -15}, {-15, 15}}, 1},
         {{{0, 0}, {15, -15}, {15, 15}, {-15, -15}}, 3}},
        {{{{0, 0}, {15, -15}, {15, 15}, {-15, -15}}, 2},
         {{{0, 0}, {15, 15}, {-15, 15}, {15, -15}}, 0}},
        {{{{0, 0}, {15, 15}, {-15, 15}, {15, -15}}, 3},
         {{{0, 0}, {-15, 15}, {-15, -15}, {15, 15}}, 1}},
        {{{{0, 0}, {-15, 15}, {-15, -15}, {15, 15}}, 0},
         {{{0, 0}, {-15, -15}, {15, -15}, {-15, 15}}, 2}},
    },
    {
        /* type 3 */
        {{{{15, 15}, {0, 0}, {-15, -15}, {-30, -30}}, 1}, {}},
        {{{{-15, -15}, {0, 0}, {15, 15}, {30, 30}}, 0}, {}},
    },
    {
        /* type 4 */
        {{{{0, 0}, {-15, 15}, {0, -30}, {-15, -15}}, 1}, {}},
        {{{{0, 0}, {15, -15}, {0, 30}, {15, 15}}, 0}, {}},
    },
    {
        /* type 5 */
        {{{{0, 0}, {15, 15}, {0, -30}, {15, -15}}, 1}, {}},
        {{{{0, 0}, {-15, -15}, {0, 30}, {-15, 15}}, 0}, {}},
    },
    {
        /* type 6 */
        {{{{15, -15}, {0, 0}, {-15, 15}, {-30, 0}}, 1},
         {{{15, 15}, {0, 0}, {-15, -15}, {0, -30}}, 3}},
        {{{{15, 15}, {0, 0}, {-15, -15}, {0, -30}}, 2},
         {{{-15, 15}, {0, 0}, {15, -15}, {30, 0}}, 0}},
        {{{{-15, 15}, {0, 0}, {15, -15}, {30, 0}}, 3},
         {{{-15, -15}, {0, 0}, {15, 15}, {0, 30}}, 1}},
        {{{{-15, -15}, {0, 0}, {15, 15}, {0, 30}}, 0},
         {{{15, -15}, {0, 0}, {-15, 15}, {-30, 0}}, 2}},
    },
    {
        /* type 7 */
        {{{{15, -15}, {0, 0}, {-15, 15}, {0, -30}}, 1},
         {{{15, 15}, {0, 0}, {-15, -15}, {30, 0}}, 3}},
        {{{{15, 15}, {0, 0}, {-15, -15}, {30, 0}}, 2},
         {{{-15, 15}, {0, 0}, {15, -15}, {0, 30}}, 0}},
        {{{{-15, 15}, {0, 0}, {15, -15}, {0, 30}}, 3},
         {{{-15, -15}, {0, 0}, {15, 15}, {-30, 0}}, 1}},
        {{{{-15, -15}, {0, 0}, {15, 15}, {-30, 0}}, 0},
         {{{15, -15}, {0, 0}, {-15, 15}, {0, -30}}, 2}},
    },
};

namespace
{

/* Period of each timer in milliseconds, except the fall timer's, which is
 * fall_speed. */
constexpr int fall_timer_2_period = 20;
constexpr int left_right_period = 10;
constexpr int rotate_period = 4;

/* Places the shape's blocks at the start layout of a type. */
void build_shape(int type)
{
    for (int k = 0; k < 4; k++) {
        shape_block(k).x = shape_layouts[type][k][0];
        shape_block(k).y = shape_layouts[type][k][1];
        shape_block(k).block_bitmap = type;
    }
}

void (*const build_shape_type[8])() = {
    nullptr,
    build_shape_type_1,
    build_shape_type_2,
    build_shape_type_3,
    build_shape_type_4,
    build_shape_type_5,
    build_shape_type_6,
    build_shape_type_7,
};

/* The game is over: music off, game timers gone, grey frame next, and the
 * score tested against the high-score table. */
void game_over()
{
    stop_midi();
    game_end_flag = 1;
    draw_gray_blocks = 1;
    remove_game_timers();
    check_highscore();
}

/* One quarter turn of the shape out of state `state`, undone if it leaves
 * the playfield or lands on another block. */
void turn_shape(int type, int state, char direction)
{
    int column;
    if (rotation_states[type] == 2 && (direction == 'c' || direction == 'a'))
        column = 0;
    else if (direction == 'c')
        column = 0;
    else if (direction == 'a')
        column = 1;
    else
        return;

    const shape_turn &turn = rotation_table[type][state][column];
    save_current_coords();
    for (int k = 0; k < 4; k++) {
        shape_block(k).x += turn.offset[k][0];
        shape_block(k).y += turn.offset[k][1];
    }
    check_out_of_bounds();
    rotation_collisions();
    /* The landing test runs whether or not the turn stood. */
    rotate_block_collisions();
    if (restored_flag != 1 && restore_rotation_flag != 1)
        the_shape.current_rotation = turn.next_state;
}

void (*const turn_operation[8][4])(char) = {
    {},
    {},
    {shape_2_rot_0, shape_2_rot_1, shape_2_rot_2, shape_2_rot_3},
    {shape_3_rot_0, shape_3_rot_1},
    {shape_4_rot_0, shape_4_rot_1},
    {shape_5_rot_0, shape_5_rot_1},
    {shape_6_rot_0, shape_6_rot_1, shape_6_rot_2, shape_6_rot_3},
    {shape_7_rot_0, shape_7_rot_1, shape_7_rot_2, shape_7_rot_3},
};

/* Entry of a turn: the turn operation of the present state. */
void initiate_rotate(int type, char rot_type)
{
    save_current_coords();
    int state = the_shape.current_rotation;
    if (state >= 0 && state < rotation_states[type])
        turn_operation[type][state](rot_type);
    check_out_of_bounds();
}

void (*const initiate_rotate_type[8])(char) = {
    nullptr,           nullptr,           initiate_rotate_2, initiate_rotate_3,
    initiate_rotate_4, initiate_rotate_5, initiate_rotate_6, initiate_rotate_7,
};

void install_game_timers()
{
    LOCK_FUNCTION(fall_timer);
    LOCK_VARIABLE(fall_time);
    install_int(fall_timer, fall_speed);
    LOCK_FUNCTION(fall_timer_2);
    LOCK_VARIABLE(fall_time_2);
    install_int(fall_timer_2, fall_timer_2_period);
    LOCK_FUNCTION(left_right_timer);
    LOCK_VARIABLE(left_right_time);
    install_int(left_right_timer, left_right_period);
    LOCK_FUNCTION(rotate_timer);
    LOCK_VARIABLE(rotate_time);
    install_int(rotate_timer, rotate_period);
}

int shape_in_top_row()
{
    for (int k = 0; k < 4; k++)
        if (shape_block(k).y == boundary_y1)
            return 1;
    return 0;
}

} // namespace

/* Turns the falling shape by its type's entry; a square never turns. */
void rotate_shape(char rot_type)
{
    if (the_shape.type >= 2 && the_shape.type <= 7)
        initiate_rotate_type[the_shape.type](rot_type);
}

void remove_game_timers()
{
    remove_int(fall_timer);
    remove_int(fall_timer_2);
    remove_int(left_right_timer);
    remove_int(rotate_timer);
}

void fall_timer()
{
    fall_time++;
}
END_OF_FUNCTION(fall_timer)

void fall_timer_2()
{
    fall_time_2++;
}
END_OF_FUNCTION(fall_timer_2)

void left_right_timer()
{
    left_right_time++;
}
END_OF_FUNCTION(left_right_timer)

void rotate_timer()
{
    rotate_time++;
}
END_OF_FUNCTION(rotate_timer)

void shape_init()
{
    create_next_shape();
    create_new_shape();
}

void create_next_shape()
{
    /* Seeded once per run; game cycles go on with the same sequence. */
    static int seeded = 0;
    if (!seeded) {
        srandom(static_cast<unsigned>(time(nullptr)));
        seeded = 1;
    }
    next_shape = static_cast<int>(random() % 7) + 1;
}

void create_new_shape()
{
    int free_blocks = 0;
    for (int j = 0; j < block_count; j++)
        if (blocks[j].used == 0)
            free_blocks++;
    /* The pool holds one block fewer than a full playfield and a new shape
     * need. A shape is never made from fewer than four blocks: the game
     * ends as if the stack had reached the top. */
    if (free_blocks < 4) {
        game_over();
        return;
    }

    int taken = 0;
    for (int j = 0; j < block_count && taken < 4; j++) {
        if (blocks[j].used == 0) {
            blocks[j].used = 1;
            the_shape.building_blocks[taken++] = blocks[j].id;
        }
    }
    the_shape.current_rotation = 0;
    the_shape.landed = 0;
    no_move = 0;
    the_shape.type = next_shape;
    if (the_shape.type >= 1 && the_shape.type <= 7)
        build_shape_type[the_shape.type]();
    create_next_shape();
}

void build_shape_type_1()
{
    build_shape(1);
}
void build_shape_type_2()
{
    build_shape(2);
}
void build_shape_type_3()
{
    build_shape(3);
}
void build_shape_type_4()
{
    build_shape(4);
}
void build_shape_type_5()
{
    build_shape(5);
}
void build_shape_type_6()
{
    build_shape(6);
}
void build_shape_type_7()
{
    build_shape(7);
}

void initiate_rotate_2(char rot_type)
{
    initiate_rotate(2, rot_type);
}
void initiate_rotate_3(char rot_type)
{
    initiate_rotate(3, rot_type);
}
void initiate_rotate_4(char rot_type)
{
    initiate_rotate(4, rot_type);
}
void initiate_rotate_5(char rot_type)
{
    initiate_rotate(5, rot_type);
}
void initiate_rotate_6(char rot_type)
{
    initiate_rotate(6, rot_type);
}
void initiate_rotate_7(char rot_type)
{
    initiate_rotate(7, rot_type);
}

void shape_2_rot_0(char direction)
{
    turn_shape(2, 0, direction);
}
void shape_2_rot_1(char direction)
{
    turn_shape(2, 1, direction);
}
void shape_2_rot_2(char direction)
{
    turn_shape(2, 2, direction);
}
void shape_2_rot_3(char direction)
{
    turn_shape(2, 3, direction);
}
void shape_3_rot_0(char direction)
{
    turn_shape(3, 0, direction);
}
void shape_3_rot_1(char direction)
{
    turn_shape(3, 1, direction);
}
void shape_4_rot_0(char direction)
{
    turn_shape(4, 0, direction);
}
void shape_4_rot_1(char direction)
{
    turn_shape(4, 1, direction);
}
void shape_5_rot_0(char direction)
{
    turn_shape(5, 0, direction);
}
void shape_5_rot_1(char direction)
{
    turn_shape(5, 1, direction);
}
void shape_6_rot_0(char direction)
{
    turn_shape(6, 0, direction);
}
void shape_6_rot_1(char direction)
{
    turn_shape(6, 1, direction);
}
void shape_6_rot_2(char direction)
{
    turn_shape(6, 2, direction);
}
void shape_6_rot_3(char direction)
{
    turn_shape(6, 3, direction);
}
void shape_7_rot_0(char direction)
{
    turn_shape(7, 0, direction);
}
void shape_7_rot_1(char direction)
{
    turn_shape(7, 1, direction);
}
void shape_7_rot_2(char direction)
{
    turn_shape(7, 2, direction);
}
void shape_7_rot_3(char direction)
{
    turn_shape(7, 3, direction);
}

void shape_update()
{
    /* Installed again in every pass: for an installed timer this only sets
     * the period, so the fall timer follows a new fall_speed. */
    install_game_timers();

    no_call_block_collisions = 0;

    /* Fixing a shape that has rested for more than five ticks of the 20 ms
     * timer, or ending the game if it rests in the top row. */
    if (the_shape.landed == 1 && fall_time_2 > 5) {
        /* A game already ended at the quit prompt in this pass is not also
         * ended by a game over: the screen has faded out, so no grey frame
         * and no name entry could be seen. */
        if (game_end_flag != 1 && shape_in_top_row())
            game_over();
        if (game_end_flag != 1) {
            start_fall_time_2 = 0;
            fall_time_2 = 0;
            no_move = 1;
            rest(200);
            check_for_lines();
            create_new_shape();
        }
    }

    /* Sideways: one move when the key goes down, then a timed repeat once
     * the hold has lasted sideways_delay passes (by default from the tenth
     * pass). Left wins over Right. */
    if (i_leftkey || i_rightkey) {
        const char direction = i_leftkey ? 'l' : 'r';
        for (int n = held_repeat(left_right_count, left_right_time, sideways_delay,
                                 usual_sideways_delay, sideways_interval);
             n > 0; n--)
            side_collisions(direction);
    } else {
        left_right_count = 0;
    }

    /* Turning: one turn per press, seen at checks every 11 ticks of the
     * 4 ms timer. */
    if (rotate_time > 10) {
        rotate_time = 0;
        if (i_clockwise) {
            no_call_block_collisions = 1;
            if (clockwise_count == 0)
                rotate_shape('c');
            clockwise_count++;
            if (clockwise_count > 200)
                clockwise_count = 10;
        } else {
            clockwise_count = 0;
        }
        /* Deliberate: only the clockwise key holds back the fall step. */
        if (i_anticlockwise) {
            if (anticlockwise_count == 0)
                rotate_shape('a');
            anticlockwise_count++;
            if (anticlockwise_count > 200)
                anticlockwise_count = 10;
        } else {
            anticlockwise_count = 0;
        }
    }

    /* Down: after nine passes of the hold, one row per pass. */
    if (i_downkey) {
        downkey_count++;
        if (downkey_count > 9)
            block_collisions();
        if (downkey_count > 200)
            downkey_count = 10;
    } else {
        downkey_count = 0;
    }

    /* Fall: one row every two ticks of the fall timer. */
    if (no_call_block_collisions != 1 && fall_time > 1)
        block_collisions();
}
