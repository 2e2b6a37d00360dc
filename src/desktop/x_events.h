// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_events.h: the X server's events, on both threads that handle them
 * (x_layer.h): the keys into the library's key array and key buffer, F11,
 * the window's size, its exposures and its end, and the keyboard focus.
 */
#ifndef X_EVENTS_H_INCLUDED
#define X_EVENTS_H_INCLUDED

/* The layer's pass of the library's event handling, put in the library's
 * _xwin_input_handler by screen_mode; runs under the X lock. */
void handle_input();

/* Hooks the key and focus callbacks into the library (F11 and the focus;
 * `own`: the game has taken over the window, so F11 switches it). */
void start_taking_events(bool own);
/* Unhooks them. */
void stop_taking_events();

/* True once, after the game's window has lost the keyboard focus to another
 * window; the flag is then cleared. */
bool window_left();

/* Takes in, on the game's thread and at once, the key events (and every
 * other event) the X server has sent the game, into the library's key
 * array and key buffer; without a connection to an X server, nothing. */
void take_in_input();

/* Waits up to `ms` milliseconds for the X server's events and takes them in
 * (take_in_input) the moment they come; a screen that waits for a key
 * sleeps here between its looks. Without a connection, rest(ms). */
void wait_for_input(int ms);

#endif
