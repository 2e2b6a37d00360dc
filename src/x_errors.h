/*
 * x_errors.h: the game's own X error handler. Xlib's default handler ends
 * the program on any error a server sends; the game's notes the error and
 * goes on, so that an X error never ends the game. Code that expects a
 * request may be refused (a shared-memory image the server cannot attach)
 * traps the errors of a connection around it and looks at what came.
 */
#ifndef X_ERRORS_H_INCLUDED
#define X_ERRORS_H_INCLUDED

typedef struct _XDisplay Display;

/* Installs the handler; before the library opens its window. */
void install_x_error_handler();

/* What a trap caught. */
struct x_error_trap {
    int errors = 0;      /* how many */
    int first_major = 0; /* the major opcode of the first refused request */
};

/* From now on the errors of connection `d` are counted, not reported. One
 * trap at a time; the caller holds the connection (the library's X lock
 * for the library's connection). */
void trap_x_errors(Display *d);
/* Waits until the server has answered every request of `d` sent so far,
 * ends the trap and says what it caught. */
x_error_trap untrap_x_errors(Display *d);

/* From now on errors of requests of the extension whose major opcode is
 * `major` go unreported: the extension is known not to work (a segment the
 * server refused answers every later use with an error). */
void expect_x_errors_from(int major);

/* Errors the game has reported and gone on from since it started. */
int x_errors_reported();

#endif
