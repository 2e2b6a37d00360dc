/*
 * game.h: the game cycle, the title menu followed by one game.
 */
#ifndef GAME_H_INCLUDED
#define GAME_H_INCLUDED

/* One game cycle: set-up, title screen and menu, then a game unless EXIT
 * was chosen. */
void game_run();

/* Releases what the display holds, once after the last cycle. */
void game_shutdown();

/* Called by the library, on a thread of its own, when the player presses
 * the close button of the game's window: raises close_button_flag. */
void close_button_pressed();

#endif
