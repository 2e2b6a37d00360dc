// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * retrace.h: the wait for the vertical retrace, which paces the play loop,
 * the menus and each step of a palette fade.
 */
#ifndef RETRACE_H_INCLUDED
#define RETRACE_H_INCLUDED

/* Has the library's X driver wait for the retrace asleep, woken by the
 * timer's retrace hook, from now on; under any other of its drivers (one
 * the player's allegro.cfg names), or with the hook in other hands, the
 * library's own waits stay. Called once the mode is set. */
void sleep_at_retraces();

/* The library's vsync (the X server has dealt with everything sent to it,
 * then the next retrace), the wait for the server's answer made first
 * without holding the library's X lock. */
void wait_for_retrace();

#endif
