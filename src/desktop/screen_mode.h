/*
 * desktop.h: how the game's frames reach the player's desktop. The game
 * composes 640 x 480 frames of 256 colours; this module opens the library's
 * windowed screen of that size inside a window the desktop's window manager
 * manages, full screen or not, has the picture enlarged by a whole number
 * on its way to the window, and sends only what changed since the frame
 * last shown. F11 switches between full screen and the window; leaving the
 * game's window is reported to the play loop.
 */
#ifndef DESKTOP_H_INCLUDED
#define DESKTOP_H_INCLUDED

#include "program/command_line.h"

struct BITMAP;

/* The choice set_screen_mode follows; set by main before the first cycle. */
extern display_choice display_wanted;

/* Opens the game's screen: 640 x 480 in 256 colours. The first call sets
 * the graphics mode and places the window; later calls leave it as it is
 * and clear it as a new mode would (black, the library's default palette).
 * Returns 0, or -1 with allegro_error set. A --scale that does not fit the
 * screen ends the program with status 2 before anything is shown. */
int set_screen_mode();

/* Releases what set_screen_mode opened (the game's hold on the library's
 * window and picture, its own X connection and images, the key and focus
 * hooks, the record of what is shown), before the library shuts down.
 * Does nothing where nothing is open. */
void close_desktop();

/* Shows `frame` (screen-sized): only its rows and columns that differ from
 * the frame last shown are sent to the screen, and they go to the X server
 * at once. */
void show_frame(BITMAP *frame);
/* Blits straight to the screen, keeping the record of what it shows. */
void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width,
                    int height);

/* True once, after the game's window has lost the keyboard focus to another
 * window; the flag is then cleared. */
bool window_left();

/* The library's vsync (the X server has dealt with everything sent to it,
 * then the next retrace), the wait for the server's answer made first
 * without holding the library's X lock. */
void wait_for_retrace();

/* Takes in, on the game's thread and at once, the key events (and every
 * other event) the X server has sent the game, into the library's key
 * array and key buffer; without a connection to an X server, nothing. */
void take_in_input();

/* Waits up to `ms` milliseconds for the X server's events and takes them in
 * (take_in_input) the moment they come; a screen that waits for a key
 * sleeps here between its looks. Without a connection, rest(ms). */
void wait_for_input(int ms);

#endif
