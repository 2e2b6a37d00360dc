// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * colours.h: the palette indices the game draws with. The asset generator
 * sets these entries of the two palettes in gamedata.dat, the screens are
 * drawn with them, and the tests read the screen back through them. Each
 * index belongs to one palette: the play palette is in force on the play
 * screen, the quit prompt and the name entry; the title palette on the
 * title screen, the menu and its screens.
 */
#ifndef COLOURS_H_INCLUDED
#define COLOURS_H_INCLUDED

/* Play palette. */
constexpr int play_clear_colour = 3;  /* the play screen is cleared to this */
constexpr int play_fill_colour = 4;   /* rectfill colour in copy-pattern mode */
constexpr int game_over_colour = 33;  /* "GAME OVER" over the grey blocks */
constexpr int play_text_colour = 104; /* every other text of the play palette */

/* Title palette. */
constexpr int menu_box_colour = 0;    /* inside of the black menu box */
constexpr int column_head_colour = 7; /* high-score column heads */
constexpr int address_colour = 13;    /* web address and e-mail lines */
constexpr int label_colour = 14;      /* option labels, credits and help heads */
constexpr int panel_colour = 15;      /* the large panel */
constexpr int background_colour = 16; /* around the panel */
constexpr int item_colour = 17;       /* menu items, titles and table rows */

#endif
