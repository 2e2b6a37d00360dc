// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_layer.h: how the files of the desktop folder share the library's X
 * connection between its threads, and the little state they share.
 *
 * The threading rule of this layer. Two threads use the library's X
 * connection: the game's own (main) thread, which draws, shows frames and
 * reads the keys, and the library's input thread, which also fills the
 * sound buffer. Both hold the library's X lock (XLOCK, XUNLOCK: a recursive
 * lock) while they use the connection, and everything this layer does to
 * the library's window, its picture or its event handling happens under
 * that lock. The input thread, inside its event loop, calls handle_input
 * (x_events): it follows the top-level window's size (a window manager may
 * resize it at any time), redraws what the X server exposes, puts again a
 * picture that has stood still (settle_picture), and switches between
 * full screen and the window when F11 was pressed, all without touching
 * the screen bitmap or the palette. The same handling calls
 * note_key (inside _xwin_private_handle_input) and drop_f11 for every key.
 * The game's own thread runs that handling too, under the same lock, when
 * it is about to read the keys (take_in_input), so that a key is seen as
 * soon as the server has sent it; while it does, and while it waits for the
 * X server in the retrace wait, the library's thread leaves the events to
 * it and makes no round trip to the server of its own. What one thread
 * sets and another reads without the lock is atomic. The game's second
 * connection (`watch`) is used under the library's lock too.
 *
 * Each variable is defined in the file named beside it.
 */
#ifndef X_LAYER_H_INCLUDED
#define X_LAYER_H_INCLUDED

#include <atomic>

typedef struct _XDisplay Display;

/* A connection of the game's own that watches the top-level window's size
 * and the drawing window's exposures, so that the library's event loop,
 * which drops events it does not know, cannot lose them; null when there
 * is none. screen_mode.cpp. */
extern Display *watch;

/* True while the game has taken over the library's window (placement,
 * scaling, F11); false where the player's allegro.cfg names a graphics
 * driver, and the window is left to the library as it comes.
 * screen_mode.cpp. */
extern bool own_window;

/* True while the game's thread waits for the X server's answer in
 * wait_for_retrace, outside the X lock. retrace.cpp. */
extern std::atomic<bool> game_waits_for_server;

#endif
