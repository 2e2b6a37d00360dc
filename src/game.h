// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * game.h: the game cycle, the title menu followed by one game.
 */
#ifndef GAME_H_INCLUDED
#define GAME_H_INCLUDED

/* One game cycle: set-up, title screen and menu, then a game unless EXIT
 * was chosen. */
void game_run();

/* Releases what the display and the pad hold, once after the last cycle. */
void game_shutdown();

/* Called by the library inside its handling of the X server's events (on
 * its input thread, or on the game's own when it takes in the keys), when the player presses the
 * close button of the game's window: raises close_button_flag. */
void close_button_pressed();

#endif
