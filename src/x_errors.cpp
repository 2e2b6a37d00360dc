/*
 * x_errors.cpp: the X error handler. It runs inside Xlib, with the
 * connection's own lock held, on whichever thread read the error: the
 * game's or the library's input thread. It makes no request: it counts,
 * and prints one line for each of the first few errors nobody trapped.
 */
#include "x_errors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace {

/* Errors reported on standard error; after these, the game goes on
 * quietly. */
constexpr int most_reported = 5;

std::atomic<Display *> trapped{nullptr};
std::atomic<int> trapped_errors{0};
std::atomic<int> trapped_major{0};
std::atomic<int> reported{0};
std::atomic<int> expected_major{0};

int note_x_error(Display *d, XErrorEvent *error)
{
    if (d == trapped.load()) {
        if (trapped_errors++ == 0)
            trapped_major = error->request_code;
        return 0;
    }
    if (expected_major && error->request_code == expected_major)
        return 0;
    const int n = reported++;
    if (n < most_reported) {
        char text[160] = "";
        XGetErrorText(d, error->error_code, text, sizeof text);
        std::fprintf(stderr, "quadfall: the X server refused a request (%s; request %d.%d)%s\n",
                     text, error->request_code, error->minor_code,
                     n + 1 == most_reported ? "; later ones go unreported" : "");
    }
    return 0;
}

} // namespace

void install_x_error_handler()
{
    XSetErrorHandler(note_x_error);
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

int x_errors_reported()
{
    return reported;
}
