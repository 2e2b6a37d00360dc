// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * screen_checks.h: quick looks at parts of the screen: a picture drawn as
 * it should be against what the screen shows, the title menu with its
 * box and pointer, the quit prompt, the name entry's panel; and keys
 * tapped until the game shows it saw them. Built on the harness; for
 * tests that walk through the menus many times or watch the screen change
 * from one frame to the next.
 */
#ifndef SCREEN_CHECKS_H_INCLUDED
#define SCREEN_CHECKS_H_INCLUDED

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../support/shape_catalogue.h"
#include "harness.h"

struct BITMAP;

namespace e2e
{

/* Waits until the title screen shows its open menu box: the title palette
 * is up and the box interior at the pointer's column is black. */
bool wait_for_title_menu(int timeout_ms = screen_timeout_ms);

/* One pixel of the picture, read on its own: quick enough to follow a fade. */
rgb pixel_at(int x, int y);

/* The 256 screen colours of palette object `palette` (GD_PAL_PLAY or
 * GD_PAL_TITLE), read once. */
const std::vector<rgb> &colours_of(int palette);

/* Pixels of the picture `bitmap` shown at (x0, y0) under palette object
 * `palette` that the screen does not show. */
int differences(const screen_image &img, int x0, int y0, const BITMAP *bitmap, int palette);

/* Pixels of the rectangle [x0, x1] x [y0, y1] where the screen differs
 * from `expected`, a picture of the whole 640 x 480 frame, shown under
 * palette object `palette`. */
int differences(const screen_image &img, const BITMAP *expected, int palette, int x0, int y0,
                int x1, int y1);

/* Pixels of the quit prompt's panel, x 235..399, y 150..239, that differ
 * from the prompt: the type-3 block tiled 11 by 6, with "QUIT Y/N" at
 * (271, 188) in the text colour of the play palette. */
int quit_prompt_differences(const screen_image &img);

/* The quit prompt is on the screen (its panel read on its own). */
bool quit_prompt_up();

/* Pixels in [x0, x1] x [y0, y1] of colour `index` of the title palette. */
int title_pixels(const screen_image &img, int x0, int y0, int x1, int y1, int index);

/* The name entry's panel is on the screen, whatever name it shows: the
 * type-3 block tiled from (160, 150) to (460, 300). */
bool name_entry_up(const screen_image &img);

/* The cursor's place in the name entry's panel where no pad is plugged
 * in: the panel shows none, nor the pad's controls. */
constexpr int no_pad_cursor = -1;

/* Pixels of the name entry's panel, x 160..474, y 150..314, that differ
 * from the panel showing `name`: the type-3 block tiled over it, three
 * lines of text and the name centred on x 320, all in the text colour of
 * the play palette. With a pad plugged in, `pad_cursor` the cursor's place
 * (0 .. 11): the font's underscore on the name's line at that place, a
 * letter of the fixed-width font to a place (none at 11, the field full),
 * and the pad's controls, a line each centred at y 260, 280 and 300:
 * "UP DOWN: LETTER", "A: NEXT  B: DELETE" and "START: DONE". */
int name_entry_differences(const screen_image &img, const std::string &name,
                           int pad_cursor = no_pad_cursor);

/* The menu box and what is drawn in it, x 200..410, y 180..400: quick to
 * read, and all that changes on the menu screens. */
screen_image menu_box();

/* The menu pointer, every pixel of it, at (x, y): left of a label at
 * (x + 20, y + 2). */
bool pointer_beside(const screen_image &img, int x, int y);

/* The title-menu entry 0 (START) ... 5 (EXIT) beside which the pointer
 * stands; -1 for none, or for several. */
int pointer_entry(const screen_image &img);

/* The main menu: its labels, and no label of a menu screen. */
bool main_menu_shown(const screen_image &img);
/* The entry 0 (START) ... 5 (EXIT) at which the pointer stands on the
 * main menu; -1 where the main menu is not shown. */
int main_menu_entry();
/* The main menu with the pointer at entry 0 (START) ... 5 (EXIT). */
bool main_menu_at(int entry);
/* The options screen: the labels NEXT SHAPE and MUSIC. */
bool options_shown(const screen_image &img);

/* Taps a key until `seen` holds, at most three times. The game reads held
 * keys once a frame, so on a busy machine a short tap can come and go
 * between two frames unseen; `seen` must show on the screen within two
 * seconds of a tap the game did see. The key is left up for a few frames
 * afterwards, so that the next tap is a new press. */
bool tap_until(unsigned long keysym, const std::function<bool()> &seen);

/* From the open main menu, moves the pointer to `entry`, a tap of Down or
 * Up at a time, each tapped until the game shows it: true once the pointer
 * stands there. */
bool select_menu_entry(int entry);

/* From the open main menu, moves the pointer to `entry` and chooses it:
 * true once the menu box has begun to close. */
bool choose_menu_entry(int entry);

} // namespace e2e

#endif
