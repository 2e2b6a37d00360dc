// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * retrace.cpp: the wait for the vertical retrace that paces the game's
 * frames and the steps of its palette fades, made asleep.
 */
#include "desktop/retrace.h"

#include "desktop/allegro_internals.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>

#include "desktop/x_layer.h"

std::atomic<bool> game_waits_for_server{false};

namespace
{

/* The library's timer thread counts the retraces (retrace_count, 70 a
 * second) and its driver's retrace wait looks at the count every
 * millisecond: in every frame, and at every step of a palette fade, some
 * fourteen wake-ups for the one that matters. The game wakes its waits from
 * the timer's retrace hook instead, with a futex on the count itself, so a
 * wait ends when the count moves on (the kernel compares the count before
 * it puts the wait to sleep: no retrace is missed). */
void retrace_counted()
{
    syscall(SYS_futex, const_cast<int *>(&retrace_count), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

/* Set on the game's thread by wait_for_retrace once it has made its round
 * trip to the X server, for the driver's wait that follows at once. */
bool server_answered = false;

/* The driver's retrace wait as the library's: a round trip to the X server
 * under its X lock (unless wait_for_retrace has just made one outside it),
 * then the next retrace; asleep until it comes. */
void sleep_to_retrace()
{
    const int seen = retrace_count;
    if (_xwin.display && !server_answered) {
        XLOCK();
        XSync(_xwin.display, False);
        XUNLOCK();
    }
    server_answered = false;
    /* Without the timer, no retrace is counted: the round trip is the wait. */
    if (!_timer_installed)
        return;
    /* Were the hook ever taken from the game, the wait would still end,
     * within this bound of the retrace. */
    const timespec bound{0, 50 * 1000 * 1000};
    while (retrace_count == seen)
        syscall(SYS_futex, const_cast<int *>(&retrace_count), FUTEX_WAIT_PRIVATE, seen, &bound,
                nullptr, 0);
}

/* The driver's palette change, which waits for the retrace first when
 * asked (each step of a fade): the same wait, asleep. */
void set_palette_at_retrace(const RGB *p, int from, int to, int wait)
{
    if (wait)
        sleep_to_retrace();
    _xwin_set_palette_range(p, from, to, FALSE);
}

} // namespace

/* Has the library's X driver wait for the retrace asleep; under any other
 * of its drivers (one the player's allegro.cfg names), or with the timer's
 * hook in other hands, the library's own waits stay. */
void sleep_at_retraces()
{
    if (!gfx_driver || gfx_driver->vsync != _xwin_vsync ||
        gfx_driver->set_palette != _xwin_set_palette_range || retrace_proc)
        return;
    retrace_proc = retrace_counted;
    gfx_driver->vsync = sleep_to_retrace;
    gfx_driver->set_palette = set_palette_at_retrace;
}

void wait_for_retrace()
{
    /* The library's vsync makes a round trip to the X server under its X
     * lock, then waits for the retrace. Its background thread needs that
     * lock for each of its passes, and that thread fills the sound buffer:
     * a busy X server, slow to answer, held both, and the sound device ran
     * dry. So the game makes the round trip first, outside the lock (Xlib
     * guards the connection itself, the library having set it up for
     * threads), while the background thread leaves the events to this one;
     * the server has then dealt with everything sent to it, and the
     * driver's wait the game gave it makes no round trip of its own (under
     * another driver, its own finds the server idle). Where the library did
     * not set Xlib up for threads (read as the library read it, once), only
     * its vsync. */
    static const bool xlib_threads = get_config_int("system", "XInitThreads", 1) != 0;
    if (_xwin.display && xlib_threads) {
        game_waits_for_server.store(true);
        XSync(_xwin.display, False);
        game_waits_for_server.store(false);
        server_answered = true;
    }
    vsync();
}
