// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * allegro_internals.h: everything the game relies on inside the library,
 * in one place. The library exports these for programs that want them,
 * but they are its private workings and change between its series; they
 * were written for the 4.4 series, which the build checks. Nothing outside
 * this header includes the library's internal headers.
 *
 * From its X driver's state _xwin, under the library's X lock (XLOCK,
 * XUNLOCK; x_layer.h says who holds it):
 *   display      the library's X connection, shared with its input thread
 *   wm_window    the top-level window the window manager manages
 *   window       the drawing window inside it, the picture's size
 *   fs_window    the window of the library's own full-screen mode
 *   gc, visual, window_depth
 *                what the library draws its picture on the window with
 *   ximage       the library's picture, converted to the server's format
 *   use_shm      the library puts ximage through shared memory
 *   shminfo      that shared memory segment (screen_mode marks it for
 *                removal at once)
 * and its hooks, set from the main thread under the X lock:
 *   _xwin_window_redrawer        puts a region of ximage on the window
 *   _xwin_input_handler          runs on the library's input thread for
 *                                every pass of its event loop (taking it
 *                                over from _xwin_private_handle_input,
 *                                which the replacement calls first)
 * and three entry points:
 *   _xwin_handle_input           one pass of that event loop, taking the
 *                                X lock itself; the game calls it from its
 *                                own thread before it reads the keys
 *   _xwin_vsync                  the driver's retrace wait, and
 *   _xwin_set_palette_range      its palette change, which calls that wait
 *                                itself when asked to wait; the game
 *                                recognises both in the driver's table and
 *                                has them wait asleep (retrace)
 *
 * From the rest of the library:
 *   _timer_installed             nonzero while its timer runs: without it
 *                                no retrace is counted (retrace)
 *   _keyboard_common_names       the key names of its manual (ENTER, ESC,
 *                                PGUP), which the settings file takes
 *                                (input)
 *   _unix_bg_man                 its background thread's manager, through
 *                                which the sound thread is found
 *                                (sound_thread)
 */
#ifndef ALLEGRO_INTERNALS_H_INCLUDED
#define ALLEGRO_INTERNALS_H_INCLUDED

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#if ALLEGRO_VERSION != 4 || ALLEGRO_SUB_VERSION != 4
#error "the game reaches into the library's 4.4 series (its X driver, key names, background thread)"
#endif

extern "C" void _xwin_vsync(void);
extern "C" void _xwin_set_palette_range(const RGB *p, int from, int to, int vsync);

#endif
