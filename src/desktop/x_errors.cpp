// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_errors.cpp: the game's X error handlers, one for errors and one for a
 * lost connection, for every connection of the process.
 *
 * Xlib calls the lost-connection handler on whichever thread found the
 * connection gone: the library's input thread, under the library's X lock,
 * or the main thread in the middle of a frame. The usual way out, exit,
 * would run the library's shutdown, which takes that same lock and waits
 * for the input thread for ever; so the handler runs none of it. It says
 * so on one line, leaves no unfinished save behind and ends the process
 * at once. Nothing is left to restore: the display is gone.
 *
 * The error handler runs inside Xlib, on the thread that read the error,
 * and makes no request: it counts what a trap asked for, and says the
 * first error nobody expected.
 */
#include "desktop/x_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "global.h"
#include "program/files.h"

namespace
{

std::atomic<bool> losing{false};
std::atomic<bool> error_told{false};
std::atomic<bool> window_gone{false};

std::atomic<Display *> trapped{nullptr};
std::atomic<int> trapped_errors{0};
std::atomic<int> trapped_major{0};
std::atomic<int> expected_major{0};

/* The connection to the display is gone: one line, then the end. Never
 * returns, as Xlib would end the program its own way. */
int display_lost(Display *display)
{
    if (losing.exchange(true)) {
        /* Another thread found it too and is ending the program. */
        for (;;)
            pause();
    }
    char line[256];
    const char *name = display ? DisplayString(display) : nullptr;
    int n = std::snprintf(line, sizeof line,
                          "quadfall: lost the display %s (the X server or the desktop ended); "
                          "the game ends\n",
                          name && *name ? name : "");
    if (n > 0) {
        size_t length =
            static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
        ssize_t written = write(STDERR_FILENO, line, length);
        (void)written;
    }
    remove_unfinished_write();
    _exit(1);
}

/* The server refused one request. A trapped connection's errors are
 * counted for the code that trapped them. Once another program has
 * destroyed the game's window, requests fail until the game has ended,
 * and the requests for a window or drawable fail from the moment it goes;
 * an extension known not to work keeps refusing: those go unsaid.
 * Anything else is said once, and the game goes on. */
int request_refused(Display *display, XErrorEvent *error)
{
    if (display == trapped.load()) {
        if (trapped_errors++ == 0)
            trapped_major = error->request_code;
        return 0;
    }
    if (window_gone || error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    if (expected_major && error->request_code == expected_major)
        return 0;
    if (!error_told.exchange(true))
        std::fprintf(stderr,
                     "quadfall: the X server refused a request (error %d, request %d.%d); the "
                     "game goes on\n",
                     error->error_code, error->request_code, error->minor_code);
    return 0;
}

} // namespace

void handle_x_failures()
{
    XSetIOErrorHandler(display_lost);
    XSetErrorHandler(request_refused);
}

void window_destroyed()
{
    window_gone = true;
    close_button_flag = 1;
}

void trap_x_errors(Display *d)
{
    trapped_errors = 0;
    trapped_major = 0;
    trapped = d;
}

x_error_trap untrap_x_errors(Display *d)
{
    XSync(d, False);
    x_error_trap caught;
    caught.errors = trapped_errors;
    caught.first_major = trapped_major;
    trapped = nullptr;
    return caught;
}

void expect_x_errors_from(int major)
{
    expected_major = major;
}
