/*
 * screen_checks.h: quick looks at parts of the screen, the menus as the
 * player sees them, and keys tapped until the game shows it saw them.
 * Built on the harness; for tests that walk through the menus many times
 * or watch the screen change from one frame to the next.
 */
#ifndef SCREEN_CHECKS_H_INCLUDED
#define SCREEN_CHECKS_H_INCLUDED

#include <functional>
#include <set>
#include <string>

#include "../support/shape_catalogue.h"
#include "harness.h"

struct BITMAP;
struct DATAFILE;

namespace e2e
{

/* One pixel of the picture, read on its own: quick enough to follow a fade. */
rgb pixel_at(int x, int y);

/* Pixels of the picture `bitmap` shown at (x0, y0) under palette object
 * `palette` that the screen does not show. */
int differences(const screen_image &img, int x0, int y0, const BITMAP *bitmap, int palette);

/* Pixels of the quit prompt's panel, x 235..399, y 150..239, that differ
 * from the prompt: the type-3 block tiled 11 by 6, with "QUIT Y/N" at
 * (271, 188) in the text colour of the play palette. */
int quit_prompt_differences(const screen_image &img);

/* The quit prompt is on the screen (its panel read on its own). */
bool quit_prompt_up();

/* Pixels in [x0, x1] x [y0, y1] of colour `index` of the title palette. */
int title_pixels(const screen_image &img, int x0, int y0, int x1, int y1, int index);

/* The menu pointer left of a label at (x + 20, y + 2). */
bool pointer_beside(const screen_image &img, int x, int y);

/* The main menu: its labels, and no label of a menu screen. */
bool main_menu_shown(const screen_image &img);
/* The main menu with the pointer at entry 0 (START) ... 5 (EXIT). */
bool main_menu_at(int entry);
/* The options screen: the labels NEXT SHAPE and MUSIC. */
bool options_shown(const screen_image &img);

/* The playfield's cells that show a block. */
std::set<playfield::cell> occupied_cell_set(const screen_image &img);
/* The playfield's cells that show a block now, read from the playfield
 * alone: quick enough to follow a shape from move to move. */
std::set<playfield::cell> occupied_now();
/* "(col,row) ..." of the cells, for messages. */
std::string show_cells(const std::set<playfield::cell> &cells);

/* Taps a key until `seen` holds, at most three times. The game reads held
 * keys once a frame, so on a busy machine a short tap can come and go
 * between two frames unseen; `seen` must show on the screen within two
 * seconds of a tap the game did see. The key is left up for a few frames
 * afterwards, so that the next tap is a new press. */
bool tap_until(unsigned long keysym, const std::function<bool()> &seen);

/* From the open main menu, moves the pointer to `entry` and chooses it:
 * true once the menu box has begun to close. */
bool choose_menu_entry(int entry);

} // namespace e2e

#endif
