// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * screen_mode.h: the game's screen on the player's desktop, opened and
 * closed. The game composes 640 x 480 frames of 256 colours; the desktop
 * folder opens the library's windowed screen of that size inside a window
 * the desktop's window manager manages, full screen or not, has the
 * picture enlarged on its way to the window (placement, x_picture), shows
 * the frames (frames), waits for the retrace (retrace) and takes in the X
 * server's events (x_events). x_layer.h says how its threads share the
 * library's X connection.
 */
#ifndef SCREEN_MODE_H_INCLUDED
#define SCREEN_MODE_H_INCLUDED

#include "program/command_line.h"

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

#endif
