// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * display.h: everything drawn and heard. The video mode, the game data
 * file and sound (set up by devices/sound); the play screen with its frame
 * per pass of the play loop; the title screen and its menu; the options,
 * high-score, credits and help screens; and the quit prompt.
 */
#ifndef DISPLAY_H_INCLUDED
#define DISPLAY_H_INCLUDED

#include <atomic>

struct BITMAP;
struct DATAFILE;

extern BITMAP *buffer;  /* the 640 x 480 off-screen frame */
extern BITMAP *pattern; /* the 64 x 64 fill pattern of the play screen */
extern DATAFILE *data;  /* the loaded gamedata.dat */

extern const int menu_array[6];       /* pointer y of the menu entries, pixels 198..348 */
extern const int inner_menu_array[2]; /* y of the options rows, pixels 228, 258 */
extern std::atomic<int> menu_time;    /* ticks of the 10 ms menu timer */
extern int menu_pointer_count;        /* menu frames with Up or Down held, 0..200 */

/* Set-up of a game cycle: mode, data file, sound and the two bitmaps,
 * replacing those of the previous cycle. A failure prints one "Error: "
 * line and ends the program. */
void display_init();

/* Waits for the vertical retrace that paces the play loop and the menus,
 * then takes in the keys that came meanwhile, so that what the frame reads
 * from the keyboard is as fresh as it can be. */
void wait_for_frame();

/* One frame of the play screen, shown at the retrace the pass began with
 * (wait_for_frame), or at the next if the pass outlasted it; on the
 * game-over frame also the name entry or the wait for Escape or Enter. */
void display_update();

/* Fades out and releases the bitmaps and the data file, once at the end. */
void display_shutdown();

/* The play screen. */
void game_area_display_init();
void background_draw();
void next_shape_draw();
void blocks_draw();
void text_write();
/* Tile a rectangle with the area tile, or with the type-3 block (_2);
 * width and height run from the first tile origin to the last. */
void draw_game_areas(int start_x, int start_y, int width, int height);
void draw_game_areas_2(int start_x, int start_y, int width, int height);
/* Flashes the rows marked 1 straight on the screen, then waits 100 ms. */
void line_flash(int *line_flash_array);

/* Positions of the next-shape preview: [type][block] = x, y. */
extern const int preview_positions[8][4][2];

/* The title screen and the main menu. */
void menu_timer();
void title_screen_display_init();
void title_screen_main_menu();
void title_screen_menu();
void expand_menu_box();
void shrink_menu_box();
/* Pieces every menu picture shares, drawn into buffer. */
void draw_menu_backdrop();
void draw_menu_box(int bottom);
void draw_web_address();

/* The menu screens and the quit prompt. */
void options_screen();
void highscore_screen();
void credits_screen();
void help_screen();
void quit_y_n();

#endif
