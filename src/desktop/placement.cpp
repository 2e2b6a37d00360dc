// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * placement.cpp: the game's window on the monitors: which monitor it shows
 * on, full screen or a window of a whole scale, where the window comes back
 * after full screen, and the picture laid out again for each size, by the
 * player's way of scaling it.
 */
#include "desktop/placement.h"

#include "desktop/allegro_internals.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>

#include <vector>

#include "desktop/screen_mode.h"
#include "desktop/x_picture.h"
#include "global.h"

namespace
{

area first_monitor;  /* the monitor with the pointer when the game opened */
bool placed = false; /* the window has been shown full screen or as a window */
bool fullscreen = true;
int window_w = 0, window_h = 0; /* the top-level window, as last seen */
/* Where the player had the window (the window without its frame, pixels
 * of the X screen) before it went full screen; width 0 before that. */
area player_window;

/* The monitors: the X server's Xinerama heads, or the whole X screen as
 * one. */
std::vector<area> monitors()
{
    std::vector<area> heads;
    int count = 0;
    if (XineramaIsActive(_xwin.display)) {
        if (XineramaScreenInfo *info = XineramaQueryScreens(_xwin.display, &count)) {
            for (int i = 0; i < count; i++)
                if (info[i].width > 0 && info[i].height > 0)
                    heads.push_back(
                        area{info[i].x_org, info[i].y_org, info[i].width, info[i].height});
            XFree(info);
        }
    }
    if (heads.empty())
        heads.push_back(area{0, 0, DisplayWidth(_xwin.display, _xwin.screen),
                             DisplayHeight(_xwin.display, _xwin.screen)});
    return heads;
}

/* The monitor with the pointer. */
area pointer_monitor()
{
    const std::vector<area> heads = monitors();
    Window root, child;
    int x = 0, y = 0, window_x, window_y;
    unsigned int buttons;
    XQueryPointer(_xwin.display, DefaultRootWindow(_xwin.display), &root, &child, &x, &y, &window_x,
                  &window_y, &buttons);
    return heads[monitor_at(heads, x, y)];
}

/* The top-level window now, without its frame, in pixels of the X screen. */
area window_now()
{
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(_xwin.display, _xwin.wm_window, DefaultRootWindow(_xwin.display), 0, 0,
                          &x, &y, &child);
    return area{x, y, window_w, window_h};
}

/* Gives the top-level window's new size its picture: laid out by the
 * player's way of scaling (or scale), the drawing window centred,
 * everything redrawn. */
void lay_out(int width, int height)
{
    window_w = width;
    window_h = height;
    const picture_layout wanted =
        choose_layout(width, height, display_wanted.scaling, display_wanted.scale);
    if (!picture_ready_for(wanted))
        use_picture_layout(wanted);
    const area a = centred_layout(width, height, picture_layout_now());
    XMoveResizeWindow(_xwin.display, _xwin.window, a.x, a.y, static_cast<unsigned>(a.width),
                      static_cast<unsigned>(a.height));
    put_picture(0, 0, screen_width, screen_height);
    XFlush(_xwin.display);
}

/* Asks the window manager to add or remove the full-screen state. */
void send_fullscreen_state(bool on)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = _xwin.wm_window;
    event.xclient.message_type = XInternAtom(_xwin.display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0; /* add, remove */
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(_xwin.display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1; /* a normal application */
    XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

area choose_first_monitor()
{
    first_monitor = pointer_monitor();
    return first_monitor;
}

void prepare_window()
{
    char name[] = "quadfall";
    XClassHint hint;
    hint.res_name = name;
    hint.res_class = name;
    XSetClassHint(_xwin.display, _xwin.wm_window, &hint);
    Atom state = XInternAtom(_xwin.display, "_NET_WM_STATE", False);
    Atom fullscreen_atom = XInternAtom(_xwin.display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(_xwin.display, _xwin.wm_window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&fullscreen_atom), 1);
}

/* Full screen or the window: the size hints, the state, the size and the
 * place. Full screen fills the monitor the window is on; the window comes
 * back where the player had it, or else is centred on its monitor at the
 * scale that monitor holds. Without a window manager the size and the
 * place alone do it. */
void show_as(bool full)
{
    const std::vector<area> heads = monitors();
    const area monitor = placed ? heads[monitor_of(heads, window_now())] : first_monitor;
    if (full && placed && !fullscreen)
        player_window = window_now();
    fullscreen = full;
    const int min_scale = display_wanted.scale ? display_wanted.scale : 1;
    if (XSizeHints *hints = XAllocSizeHints()) {
        /* The library pins the window to the mode's size; it may now be
         * anything from one picture up, maximised or full screen. Its
         * place is that of the window itself, not of the frame the window
         * manager puts around it. */
        hints->flags = PMinSize | PWinGravity | USPosition;
        hints->min_width = screen_width * min_scale;
        hints->min_height = screen_height * min_scale;
        hints->win_gravity = StaticGravity;
        XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
        XFree(hints);
    }
    area to = monitor;
    if (full) {
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, to.x, to.y,
                          static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
        send_fullscreen_state(true);
    } else {
        /* Where the player had it, still whole on a monitor (the monitors
         * may have changed meanwhile), or centred on this one. */
        to = player_window.width > 0
                 ? moved_inside(player_window, heads[monitor_of(heads, player_window)])
                 : window_on(monitor,
                             window_scale(monitor.width, monitor.height, display_wanted.scale));
        send_fullscreen_state(false);
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, to.x, to.y,
                          static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
    }
    placed = true;
    lay_out(to.width, to.height);
}

void toggle_full_screen()
{
    show_as(!fullscreen);
}

bool follow_window_size(int width, int height)
{
    if (width <= 0 || (width == window_w && height == window_h))
        return false;
    lay_out(width, height);
    return true;
}
