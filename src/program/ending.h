// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * ending.h: the ways a run ends. EXIT, the window's close button, a window
 * destroyed from outside and the ending signals (SIGTERM, SIGINT, SIGHUP,
 * SIGQUIT) all end it through end_run, on the main thread, at the places
 * where the game waits or draws a frame. Only a lost display ends it from
 * wherever it is found (x_errors.h).
 */
#ifndef ENDING_H_INCLUDED
#define ENDING_H_INCLUDED

/* Blocks the ending signals in this thread and every thread started after
 * it, and starts the thread that takes them and asks the main thread to
 * end. A signal ignored when the game started stays ignored. Called by
 * main before the library starts its threads. */
void take_ending_signals();

/* Gives each ending signal back the disposition it had when the game
 * started: the library sets its own as it starts, which would crash or
 * stop a game whose signal was ignored. Called once the library is up. */
void keep_signal_dispositions();

/* Ends the run through end_run if a signal or the close button (or a
 * window destroyed from outside) has asked for it: status 128 + the
 * signal's number, or 0. The loops and waits of the game call it at least
 * every few tenths of a second. */
void end_if_asked();

/* True once a signal or the close button (or a window destroyed from
 * outside) has asked the run to end: end_if_asked would end it now. For a
 * wait that must let go of something before the run ends. */
bool ending_asked();

/* Waits ms milliseconds (0 and up) as the library's rest does, looking
 * for an ending request every 50 ms or less. */
void rest_or_end(int ms);

/* The one way out of a started game: the music stopped, the screen faded
 * out, everything released, the library shut down (giving back a video
 * mode it switched), no unfinished save left behind, then the program
 * ends with `status`. */
[[noreturn]] void end_run(int status);

#endif
