// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * screen_mode.cpp: the game's window on the player's desktop, opened and
 * closed.
 *
 * The library's windowed driver keeps a 640 x 480 screen bitmap of 256
 * colours and, for every region drawn on it, converts the region to the X
 * server's pixel format and puts it on its drawing window. That window sits
 * inside the top-level window the window manager manages. Here the
 * top-level window is given the size the player asked for (the whole
 * screen, through the window manager's full-screen state, or a window:
 * placement), the drawing window is made the picture's size times a whole
 * scale and centred in it, black around, and the library's last step is
 * handed to x_picture, which enlarges the converted region by the scale
 * before putting it. Where the player's allegro.cfg names a graphics
 * driver, the library shows its picture its own way and the game only
 * watches the window for its end.
 */
#include "desktop/screen_mode.h"

#include "desktop/allegro_internals.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/frames.h"
#include "desktop/placement.h"
#include "desktop/retrace.h"
#include "desktop/scaling.h"
#include "desktop/x_errors.h"
#include "desktop/x_events.h"
#include "desktop/x_layer.h"
#include "desktop/x_picture.h"
#include "global.h"

display_choice display_wanted;
Display *watch = nullptr;
bool own_window = false;

namespace
{

bool mode_set = false;

/* What the game changed of the library's window, given back on closing. */
long library_top_mask = 0, library_picture_mask = 0;
void (*library_input_handler)() = nullptr;

/* The player's allegro.cfg names a graphics driver. */
bool driver_chosen_by_player()
{
    static const char *const keys[] = {"gfx_card", "gfx_cardw", "gfx_card_640x480x8"};
    for (const char *k : keys) {
        const char *value = get_config_string("graphics", k, nullptr);
        if (value && *value && std::strcmp(value, "0") != 0)
            return true;
    }
    return false;
}

/* The mask of the events the library's connection takes from `w`. */
long library_mask(Window w)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(_xwin.display, w, &attributes);
    return attributes.your_event_mask;
}

/* Takes over the way the library's picture reaches its window; `watch` is
 * open. */
void take_over_window(bool library_shm_refused)
{
    /* Exposures and sizes come to our connection; the library keeps the
     * keys, the focus and the close button. */
    library_top_mask = library_mask(_xwin.wm_window);
    library_picture_mask = library_mask(_xwin.window);
    XSelectInput(_xwin.display, _xwin.wm_window, library_top_mask & ~ExposureMask);
    XSelectInput(_xwin.display, _xwin.window, library_picture_mask & ~ExposureMask);
    XSelectInput(watch, _xwin.wm_window, StructureNotifyMask);
    XSelectInput(watch, _xwin.window, ExposureMask);
    XFlush(watch);
    /* A held key repeats as presses alone, without a release between
     * them, so that a held F11 is seen as one press. */
    XkbSetDetectableAutoRepeat(_xwin.display, True, nullptr);

    take_over_picture(library_shm_refused);
    library_input_handler = _xwin_input_handler;
    _xwin_input_handler = handle_input;
    own_window = true;
    show_as(display_wanted.fullscreen);
}

/* Where the window is left to the library, watches it only for its end,
 * which the library would not notice: the game ends as its close button
 * ends it. Without a connection to spare, nothing watches it. */
void watch_for_destruction()
{
    if (!_xwin.display || _xwin.wm_window == None)
        return;
    watch = XOpenDisplay(DisplayString(_xwin.display));
    if (!watch)
        return;
    XSelectInput(watch, _xwin.wm_window, StructureNotifyMask);
    XFlush(watch);
    library_input_handler = _xwin_input_handler;
    _xwin_input_handler = handle_input;
}

/* The library's way of showing the picture, never scaled: the driver the
 * player's allegro.cfg names (GFX_AUTODETECT), or the library's own window
 * (GFX_XWINDOWS) where the game cannot watch its window. */
int set_library_mode(int driver)
{
    return set_gfx_mode(driver, screen_width, screen_height, 0, 0);
}

/* Opens a connection to the X server `name` with standard error closed:
 * Xlib prints the reason of a server that refuses it, and the game says
 * what that means on one line of its own. */
Display *open_quietly(const char *name)
{
    std::fflush(stderr);
    const int kept = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    Display *d = XOpenDisplay(name);
    if (kept >= 0) {
        dup2(kept, STDERR_FILENO);
        close(kept);
    }
    if (null >= 0)
        close(null);
    return d;
}

/* The game's own window: the monitor, the second connection, the library's
 * window taken over. */
int set_own_mode()
{
    XLOCK();
    const area first_monitor = choose_first_monitor();
    XUNLOCK();
    if (display_wanted.scale &&
        !scale_fits(display_wanted.scale, first_monitor.width, first_monitor.height)) {
        std::fprintf(stderr,
                     "quadfall: --scale %d does not fit this %d x %d screen; the largest "
                     "that does is %d\n",
                     display_wanted.scale, first_monitor.width, first_monitor.height,
                     largest_scale(first_monitor.width, first_monitor.height));
        allegro_exit();
        std::exit(2);
    }
    XLOCK();
    watch = open_quietly(DisplayString(_xwin.display));
    XUNLOCK();
    if (!watch) {
        std::fprintf(stderr,
                     "quadfall: the X server took no second connection from the game; it shows "
                     "its picture in the library's own window, 640 x 480\n");
        return set_library_mode(GFX_XWINDOWS);
    }
    /* The window shows first full screen even where a window is asked
     * for: the library shows it at 640 x 480, and a window manager that
     * placed it so would leave the larger window where the small one
     * fitted, partly off the screen; from full screen it comes back to a
     * place where it fits. */
    XLOCK();
    prepare_window();
    XUNLOCK();
    /* The server may refuse the library's shared-memory image; the
     * picture then goes through a plain image of the game's. */
    int shm_major = 0, first_event, first_error;
    XLOCK();
    XQueryExtension(_xwin.display, "MIT-SHM", &shm_major, &first_event, &first_error);
    XUNLOCK();
    trap_x_errors(_xwin.display);
    const int status = set_gfx_mode(GFX_XWINDOWS, screen_width, screen_height, 0, 0);
    XLOCK();
    const x_error_trap caught = untrap_x_errors(_xwin.display);
    XUNLOCK();
    if (status < 0) {
        XCloseDisplay(watch);
        watch = nullptr;
        return status;
    }
    const bool shm_refused = caught.errors && shm_major && caught.first_major == shm_major;
    if (shm_refused)
        expect_x_errors_from(shm_major);
    XLOCK();
    take_over_window(shm_refused);
    XUNLOCK();
    return 0;
}

/* Gives the library back its window as it was, and closes our connection. */
void give_back_window()
{
    _xwin_input_handler = library_input_handler;
    if (own_window) {
        give_back_picture();
        XSelectInput(_xwin.display, _xwin.wm_window, library_top_mask);
        XSelectInput(_xwin.display, _xwin.window, library_picture_mask);
        XSync(_xwin.display, False);
    }
    XCloseDisplay(watch);
    watch = nullptr;
    own_window = false;
}

/* The library keeps the shared memory of its picture until it closes the
 * mode; a game that ends without closing it (killed, or its X server gone)
 * would leave the segment behind until the machine restarts. Marked for
 * removal at once, it goes when the game and the server have both let go
 * of it, however the game ends; the library's own removal at the end then
 * finds it gone. */
void let_library_segment_go()
{
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
    if (_xwin.ximage && _xwin.use_shm)
        shmctl(_xwin.shminfo.shmid, IPC_RMID, nullptr);
#endif
}

} // namespace

int set_screen_mode()
{
    if (mode_set) {
        /* As a new mode would: a black screen and the default palette. */
        clear_frames();
        set_palette(default_palette);
        return 0;
    }

    if (driver_chosen_by_player()) {
        if (set_library_mode(GFX_AUTODETECT) < 0)
            return -1;
        XLOCK();
        watch_for_destruction();
        XUNLOCK();
    } else if (set_own_mode() < 0) {
        return -1;
    }
    XLOCK();
    let_library_segment_go();
    XUNLOCK();
    sleep_at_retraces();
    mode_set = true;
    if (open_frames() < 0)
        return -1;
    start_taking_events(own_window);
    return 0;
}

void close_desktop()
{
    if (!mode_set)
        return;
    stop_taking_events();
    if (watch) {
        XLOCK();
        give_back_window();
        XUNLOCK();
    }
    close_frames();
    mode_set = false;
}
