// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_errors.h: what the game does when the X server fails it. A lost
 * connection (the server or the compositor under Xwayland has ended) ends
 * the game at once with one line and status 1; an error the server reports
 * for one request (a window that another program destroyed, a shared-memory
 * image it cannot attach) is not fatal. Code that expects a request may be
 * refused traps the errors of a connection around it and looks at what
 * came.
 */
#ifndef X_ERRORS_H_INCLUDED
#define X_ERRORS_H_INCLUDED

typedef struct _XDisplay Display;

/* Installs the game's handlers for X errors and for a lost connection, for
 * every connection the game and the library open. Called by main before
 * the library opens its display. */
void handle_x_failures();

/* Another program has destroyed the game's window: the game ends as its
 * close button ends it, and the errors its requests meet on the way out go
 * unsaid. Called by the thread that saw the window go. */
void window_destroyed();

/* What a trap caught. */
struct x_error_trap {
    int errors = 0;      /* how many */
    int first_major = 0; /* the major opcode of the first refused request */
};

/* From now on the errors of connection `d` are counted, not said. One trap
 * at a time; the caller holds the connection (the library's X lock for the
 * library's connection). */
void trap_x_errors(Display *d);
/* Waits until the server has answered every request of `d` sent so far,
 * ends the trap and says what it caught. */
x_error_trap untrap_x_errors(Display *d);

/* From now on errors of requests of the extension whose major opcode is
 * `major` go unsaid: the extension is known not to work (a segment the
 * server refused answers every later use with an error). */
void expect_x_errors_from(int major);

#endif
