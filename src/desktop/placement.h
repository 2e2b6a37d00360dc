// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * placement.h: where the game's window stands on the desktop and how big
 * it is. On a desk of several monitors (the X server's Xinerama heads) the
 * game shows on one: at first the one with the pointer; full screen fills
 * the monitor the window is on, and the window stands on one monitor,
 * sized from it. Everything here runs under the library's X lock
 * (x_layer.h).
 */
#ifndef PLACEMENT_H_INCLUDED
#define PLACEMENT_H_INCLUDED

#include "desktop/scaling.h"

/* Notes the monitor with the pointer as the one the game opens on, and
 * returns it. */
area choose_first_monitor();

/* Names the still unmapped top-level window after the game (the library
 * names it after itself) and marks it full screen, so that the window
 * manager shows it so from its first appearance. */
void prepare_window();

/* Full screen or the window: the size hints, the state, the size and the
 * place, and the picture laid out for the new size. */
void show_as(bool full);

/* F11: the other of full screen and the window. */
void toggle_full_screen();

/* The top-level window has been given width x height pixels (by the window
 * manager, or the player): the picture is laid out again if that is a new
 * size. Returns true if it was; false for the size it had, or no size (0). */
bool follow_window_size(int width, int height);

#endif
