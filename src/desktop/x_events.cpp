// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_events.cpp: the X server's events, handled on the library's input
 * thread and on the game's own (x_layer.h says how the two share them).
 */
#include "desktop/x_events.h"

#include "desktop/allegro_internals.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>

#include "desktop/placement.h"
#include "desktop/scaling.h"
#include "desktop/x_errors.h"
#include "desktop/x_layer.h"
#include "desktop/x_picture.h"

namespace
{

std::atomic<bool> toggle_wanted{false};
std::atomic<bool> f11_held{false};
std::atomic<bool> switched_out{false};

/* When the game's own thread last looked for the X server's events, in
 * milliseconds on the steady clock; 0 before it first did. */
std::atomic<long long> game_looked_at{0};
/* Set on the game's thread while it runs a pass of the event handling. */
thread_local bool game_pass = false;
/* The game's thread looks at least every frame in play and in the menus,
 * and every 10 ms at the waiting screens (input.cpp's key_poll_ms); one
 * that has not looked for this long has stopped looking for now. */
constexpr long long game_looks_within_ms = 100;

long long steady_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

/* For every pass of the library's event handling, under the X lock: on
 * its input thread, or on the game's own in take_in_input. The library's
 * own events first, then ours.
 *
 * The library's thread also fills the sound buffer, and its pass begins
 * with a round trip to the X server (XSync): an X server kept busy held
 * it there long enough for the sound device to run dry. While the game's
 * thread looks for the events itself, the library's thread only sends on
 * what was drawn (without waiting for an answer) and leaves the events to
 * it; when the game's thread has not looked for a while (during a palette
 * fade, say), the library's thread handles them as before. On every pass,
 * on either thread, a picture that has stood still is settled
 * (settle_picture). */
void handle_input()
{
    if (own_window)
        settle_picture();
    if (!game_pass && (game_waits_for_server.load() ||
                       steady_ms() - game_looked_at.load() < game_looks_within_ms)) {
        if (_xwin.display)
            XFlush(_xwin.display);
        return;
    }
    _xwin_private_handle_input();

    int width = 0, height = 0;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    while (XPending(watch)) {
        XEvent event;
        XNextEvent(watch, &event);
        if (own_window && event.type == ConfigureNotify &&
            event.xconfigure.window == _xwin.wm_window) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == _xwin.wm_window) {
            window_destroyed();
        } else if (event.type == Expose && event.xexpose.window == _xwin.window) {
            x0 = std::min(x0, event.xexpose.x);
            y0 = std::min(y0, event.xexpose.y);
            x1 = std::max(x1, event.xexpose.x + event.xexpose.width);
            y1 = std::max(y1, event.xexpose.y + event.xexpose.height);
        }
    }

    if (!own_window)
        return;
    if (toggle_wanted.exchange(false)) {
        toggle_full_screen();
    } else if (!follow_window_size(width, height) && x0 < x1) {
        const area r = picture_pixels_shown(area{x0, y0, x1 - x0, y1 - y0});
        put_picture(r.x, r.y, r.width, r.height);
        XFlush(_xwin.display);
    }
}

namespace
{

/* Inside _xwin_private_handle_input (on the library's input thread, or on
 * the game's in take_in_input), for every key pressed (scancode) or
 * released (scancode | 0x80): a press of F11 asks for the other way of
 * showing, once however long it is held. */
void note_key(int scancode)
{
    if ((scancode & 0x7f) != KEY_F11)
        return;
    if (scancode & 0x80)
        f11_held = false;
    else if (!f11_held.exchange(true))
        toggle_wanted = true;
}
END_OF_FUNCTION(note_key)

/* Inside the library's event handling, on whichever thread runs it, for
 * every key that would reach the key buffer: F11 is the desktop's key, not
 * the game's, and never reaches it. */
int drop_f11(int key)
{
    return (key >> 8) == KEY_F11 ? 0 : key;
}
END_OF_FUNCTION(drop_f11)

/* On the library's thread, when the game's window loses the keyboard. */
void note_switch_out()
{
    switched_out = true;
}
END_OF_FUNCTION(note_switch_out)

/* Whether events wait on the library's connection or the game's own, as
 * XEventsQueued's `mode` counts them (QueuedAlready: in Xlib's queues,
 * without reading; QueuedAfterReading: and what can be read at once). */
bool events_waiting(int mode)
{
    XLOCK();
    const bool waiting =
        XEventsQueued(_xwin.display, mode) > 0 || (watch && XEventsQueued(watch, mode) > 0);
    XUNLOCK();
    return waiting;
}

} // namespace

void start_taking_events(bool own)
{
    LOCK_FUNCTION(note_key);
    LOCK_FUNCTION(drop_f11);
    LOCK_FUNCTION(note_switch_out);
    LOCK_VARIABLE(toggle_wanted);
    LOCK_VARIABLE(f11_held);
    LOCK_VARIABLE(switched_out);
    if (own)
        keyboard_lowlevel_callback = note_key;
    keyboard_callback = drop_f11;
    set_display_switch_callback(SWITCH_OUT, note_switch_out);
}

void stop_taking_events()
{
    keyboard_lowlevel_callback = nullptr;
    keyboard_callback = nullptr;
    remove_display_switch_callback(note_switch_out);
}

bool window_left()
{
    if (!switched_out.exchange(false))
        return false;
    Window focus = None;
    int revert = 0;
    XLOCK();
    XGetInputFocus(_xwin.display, &focus, &revert);
    XUNLOCK();
    /* PointerRoot: the keys go to whichever window is under the pointer,
     * as on a bare X server; nothing says the player left. */
    return focus != PointerRoot && focus != _xwin.wm_window && focus != _xwin.window &&
           focus != _xwin.fs_window;
}

void take_in_input()
{
    /* The library's input thread reads the X server's events only every
     * 10 ms. Here the game's thread reads them at once, through the same
     * entry point that thread calls: it takes the library's X lock (a
     * recursive lock that every drawing call and that thread hold while
     * they use the connection) for as long as the events are handled, so
     * the two threads never handle events, nor fill the key array and key
     * buffer, at the same time, and whatever handle_input does runs under
     * the lock as it always has; while the game's thread looks, that
     * thread leaves the events to it (handle_input). A look at the
     * connections (the library's, and the game's own that watches the
     * window) comes first, without a round trip to the server: the handling
     * waits for the server's answer to a request of its own, which a frame
     * need not pay for when nothing has come. */
    if (!_xwin.display)
        return;
    const bool pending = events_waiting(QueuedAfterReading);
    game_looked_at.store(steady_ms());
    if (pending) {
        game_pass = true;
        _xwin_handle_input();
        game_pass = false;
    }
}

void wait_for_input(int ms)
{
    /* The game's thread sleeps on the connections themselves, the
     * library's and the game's own, so that an event wakes it at once, and
     * a sleep that nothing ends costs no look: nothing has come on either
     * connection, and nothing waits in Xlib's queues, read there by a
     * round trip (the retrace wait's, say) since the last handling. The
     * library's input thread goes on leaving the events to this one. */
    if (!_xwin.display) {
        rest(static_cast<unsigned>(ms));
        return;
    }
    if (!events_waiting(QueuedAlready)) {
        pollfd connections[2] = {{ConnectionNumber(_xwin.display), POLLIN, 0},
                                 {watch ? ConnectionNumber(watch) : -1, POLLIN, 0}};
        game_looked_at.store(steady_ms());
        if (poll(connections, 2, ms) <= 0)
            return;
    }
    take_in_input();
}
