/*
 * x_errors.h: what the game does when the X server fails it. A lost
 * connection (the server or the compositor under Xwayland has ended) ends
 * the game at once with one line and status 1; an error the server reports
 * for one request (a window that another program destroyed) is not fatal.
 */
#ifndef X_ERRORS_H_INCLUDED
#define X_ERRORS_H_INCLUDED

/* Installs the game's handlers for X errors and for a lost connection, for
 * every connection the game and the library open. Called by main before
 * the library opens its display. */
void handle_x_failures();

/* Another program has destroyed the game's window: the game ends as its
 * close button ends it, and the errors its requests meet on the way out go
 * unsaid. Called by the thread that saw the window go. */
void window_destroyed();

#endif
