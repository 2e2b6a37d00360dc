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

#endif
