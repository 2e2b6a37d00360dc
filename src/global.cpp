// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * global.cpp: defines the shared state declared in global.h, with the values
 * it has when the program starts.
 */
#include "global.h"

// Defines each shared variable with its starting value; game_run sets the flags, level, lines,
// score and fall speed again at each cycle. The limits are cell origins: 295 is boundary_x2 (310)
// minus one 15-pixel cell, and 385 is 400 minus 15.
const int boundary_array[4] = {100, 100, 295, 385};

const int line_array[20] = {400, 385, 370, 355, 340, 325, 310, 295, 280, 265,
                            250, 235, 220, 205, 190, 175, 160, 145, 130, 115};

BLOCK blocks[block_count];
SHAPE the_shape;

int i_leftkey = 0;
int i_rightkey = 0;
int i_downkey = 0;
int i_clockwise = 0;
int i_anticlockwise = 0;

int game_end_flag = 0;
int start_game_flag = 0;
int exit_flag = 0;

int downkey_count = 0;
int clockwise_count = 0;
int anticlockwise_count = 0;
int left_right_count = 0;

int next_shape = 0;
int lines = 0;
int level = 0;
int32_t score = 0;
int fall_speed = 300;

int menu_position = 0;
// Both options start on: the preview shows and music plays.
int next_shape_flag = 1;
int music_flag = 1;

// These start at the built-in repeat values, which a settings file may replace.
int sideways_delay = usual_sideways_delay;
int sideways_interval = usual_sideways_interval;
int menu_delay = usual_menu_delay;
int menu_interval = usual_menu_interval;

int draw_gray_blocks = 0;
int old_lines = 0;
int table_entry_flag = 0;
int restored_flag = 0;

std::atomic<int> fall_time{0};
std::atomic<int> left_right_time{0};
std::atomic<int> rotate_time{0};
std::atomic<int> fall_time_2{0};

// close_button_pressed raises this from the library's thread.
std::atomic<int> close_button_flag{0};

int no_move = 0;
int start_fall_time_2 = 0;
int restore_rotation_flag = 0;
int no_call_block_collisions = 0;
