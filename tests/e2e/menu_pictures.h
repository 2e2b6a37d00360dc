// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * menu_pictures.h: the title screen's menus as they should look, each a
 * whole picture compared pixel by pixel with the screen: drawn with the
 * pictures and the font of the built gamedata.dat at the places of the
 * game's layout, shown through the title palette. Lines whose words are
 * ours to choose (the web address, the credited name, the contact line)
 * are checked for their colour and place only.
 */
#ifndef MENU_PICTURES_H_INCLUDED
#define MENU_PICTURES_H_INCLUDED

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_checks.h"
#include "harness.h"

namespace e2e
{

/* A line of text on a screen; without words, a line whose words are ours
 * to choose, of which only the colour and the place are checked. */
struct shown_text {
    const char *words;
    int x, y, colour;
};

/* A menu picture: the border, the panel, the backdrop, the black box down
 * to `bottom`, the web-address line, texts in the box and the pointer. */
struct menu_picture {
    int bottom;
    std::vector<shown_text> texts;
    int pointer_x = -1, pointer_y = 0;
};

/* The labels of the title menu's entries 0..5. */
extern const char *const menu_entry_labels[6];

/* The title menu with the pointer at `entry`. */
menu_picture title_menu_picture(int entry);

/* The options screen with the pointer on row 0 (NEXT SHAPE) or 1 (MUSIC)
 * and each setting's value. */
menu_picture options_picture(int pointer_row, bool next_shape_on, bool music_on);

/* The difference of each level of a colour within which the screen's
 * colour counts as the palette's: the server may round a palette's 6-bit
 * levels. One step of the game's fades is 4 or more away. */
constexpr int colour_tolerance = 6;

/* `m` as the screen should show it, in its colours; the rows of the lines
 * whose words are ours to choose are not known. */
known_picture menu_as_shown(const menu_picture &m);

/* Why the screen does not show `m`; empty if it does. `tolerance`: as
 * colour_tolerance; on a server of 24-bit colour, where the library's levels
 * come within 1 of the harness's, 1 tells one fade step from the next. */
std::string menu_mismatch(const screen_image &img, const menu_picture &m,
                          int tolerance = colour_tolerance);

/* Waits until the screen shows `m` (colours within `tolerance`); the failure
 * says why it does not. */
::testing::AssertionResult screen_shows(const menu_picture &m, int timeout_ms = 5000,
                                        int tolerance = colour_tolerance);

/* The screen shows `m` now. */
bool screen_shows_now(const menu_picture &m);

} // namespace e2e

#endif
