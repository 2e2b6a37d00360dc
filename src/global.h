// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * global.h: the shared state of the game. Geometry of the screen and the
 * playfield, the block pool, the falling shape, the key snapshots and every
 * flag and counter that the modules hand to each other. Each variable is
 * defined once, in global.cpp.
 */
#ifndef GLOBAL_H_INCLUDED
#define GLOBAL_H_INCLUDED

#include <atomic>
#include <cstdint>

/* Screen mode and off-screen frame, pixels. */
constexpr int screen_width = 640;
constexpr int screen_height = 480;

/* Playfield edges, pixels: 14 columns by 20 rows of 15 x 15 cells. */
constexpr int cell_size = 15;
constexpr int boundary_x1 = 100; /* left edge, x of column 0 */
constexpr int boundary_x2 = 310; /* just right of column 13 */
constexpr int boundary_y1 = 100; /* top edge, y of row 0 */
constexpr int boundary_y2 = 400; /* just below row 19 */

/* Smallest x, smallest y, largest x, largest y a block may have: column 0,
 * row 0, column 13, row 19. */
extern const int boundary_array[4];

/* y of the rows the line test examines, from the bottom up: entry i is
 * 400 - 15 i. Entry 0 is the lower edge, where no block ever lies; entries 1
 * to 19 are rows 19 up to 1. Row 0 has no entry: no block stays there. */
extern const int line_array[20];

/* One square block of the pool. */
struct BLOCK {
    int id;           /* own index in the pool, never changed */
    int x;            /* pixels, 100..295 in the playfield */
    int y;            /* pixels, 100..385 in the playfield */
    int old_x;        /* x before the latest move attempt */
    int old_y;        /* y before the latest move attempt */
    int block_bitmap; /* data file index of its picture: the shape type 1..7 */
    int used;         /* 1 while falling or fixed, 0 while free */
};

/* The falling shape. */
struct SHAPE {
    int type;               /* 1..7 */
    int building_blocks[4]; /* ids of its blocks, called block 0 to block 3 */
    int current_rotation;   /* 0..3 for types 2, 6, 7; 0..1 for 3, 4, 5; 0 for 1 */
    int landed;             /* 1 if the latest landing test found it resting */
};

constexpr int block_count = 250; /* size of the pool */

extern BLOCK blocks[block_count]; /* the block pool */
extern SHAPE the_shape;           /* the falling shape */

/* Key snapshots taken once per frame: nonzero while the key is held. */
extern int i_leftkey;       /* Left arrow */
extern int i_rightkey;      /* Right arrow */
extern int i_downkey;       /* Down arrow */
extern int i_clockwise;     /* J */
extern int i_anticlockwise; /* K */

/* Flags, 0 or 1. */
extern int game_end_flag;   /* 1 ends the play loop of the cycle */
extern int start_game_flag; /* 1 ends the title loop */
extern int exit_flag;       /* 1 ends the program after the current cycle */

/* Held-key counters, 0..200. */
extern int downkey_count;       /* passes with Down held */
extern int clockwise_count;     /* rotation checks with J held */
extern int anticlockwise_count; /* rotation checks with K held */
extern int left_right_count;    /* passes with Left or Right held */

extern int next_shape; /* type 1..7 of the coming shape */
extern int lines;      /* full lines removed in this game */
extern int level;      /* lines / 10 */
extern int32_t score;  /* points of this game; shown as unsigned */
extern int fall_speed; /* period of the fall timer, ms: 300 down to 50 */

extern int menu_position;   /* title menu cursor, 0..5 */
extern int next_shape_flag; /* option NEXT SHAPE: 1 shows the preview */
extern int music_flag;      /* option MUSIC: 1 plays music */

/* The repeat of a held key, as the settings file sets it. A held sideways
 * key moves the shape once, then again once the hold has lasted more than
 * sideways_delay passes of the play loop, each time at least
 * sideways_interval ticks of the 10 ms sideways timer have passed since
 * the last repeated move; menu_delay and menu_interval do the same for the
 * title menu's pointer, in menu frames and ticks of the 10 ms menu timer. */
extern int sideways_delay;    /* passes, 0..1000; 9 */
extern int sideways_interval; /* ticks, 1..6000; 11 */
extern int menu_delay;        /* frames, 0..1000; 10 */
extern int menu_interval;     /* ticks, 1..6000; 11 */
/* Their values as the game comes, without a settings file. */
constexpr int usual_sideways_delay = 9;
constexpr int usual_sideways_interval = 11;
constexpr int usual_menu_delay = 10;
constexpr int usual_menu_interval = 11;

extern int draw_gray_blocks; /* 1 until the game-over frame has been drawn */
extern int old_lines;        /* lines before the latest line test */
extern int table_entry_flag; /* 1 when the score enters the high-score table */
extern int restored_flag;    /* 1 if the latest bounds test put the shape back */

/* Counters of the timer callbacks: the library's timer thread adds to them,
 * the main thread reads them and sets them to 0. Atomic so that both sides
 * may touch them; a tick lost between an increment and a reset only delays a
 * step. */
extern std::atomic<int> fall_time;       /* ticks of the fall timer */
extern std::atomic<int> left_right_time; /* ticks of the 10 ms sideways timer */
extern std::atomic<int> rotate_time;     /* ticks of the 4 ms rotation timer */
extern std::atomic<int> fall_time_2;     /* ticks of the 20 ms landing timer */

/* Set by the library's thread when the window's close button is pressed,
 * read by the main thread's loops: 1 ends the program as EXIT does. */
extern std::atomic<int> close_button_flag;

extern int no_move;                  /* 1 from fixing a shape until the next is made */
extern int start_fall_time_2;        /* 1 once fall_time_2 was zeroed for this rest */
extern int restore_rotation_flag;    /* 1 if the latest overlap test put the shape back */
extern int no_call_block_collisions; /* 1 skips the fall step of this pass */

#endif
