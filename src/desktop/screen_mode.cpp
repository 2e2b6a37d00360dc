/*
 * desktop.cpp: the game's window on the player's desktop.
 *
 * The library's windowed driver keeps a 640 x 480 screen bitmap of 256
 * colours and, for every region drawn on it, converts the region to the X
 * server's pixel format and puts it on its drawing window. That window sits
 * inside the top-level window the window manager manages. Here the
 * top-level window is given the size the player asked for (the whole
 * screen, through the window manager's full-screen state, or a window), the
 * drawing window is made the picture's size times a whole scale and centred
 * in it, black around, and the library's last step is handed to x_picture,
 * which enlarges the converted region by the scale before putting it.
 *
 * On a desk of several monitors (the X server's Xinerama heads) the game
 * shows on one: at first the one with the pointer; full screen fills the
 * monitor the window is on, and the window stands on one monitor, sized
 * from it.
 *
 * The library's input thread, inside its event loop and under its X lock,
 * calls handle_input: it follows the top-level window's size (a window
 * manager may resize it at any time), redraws what the X server exposes,
 * and switches between full screen and the window when F11 was pressed,
 * all without touching the screen bitmap or the palette. The same handling
 * calls note_key (inside _xwin_private_handle_input) and drop_f11 for
 * every key. The game's own thread runs that handling too, under the same
 * lock, when it is about to read the keys (take_in_input), so that a key is
 * seen as soon as the server has sent it; while it does, and while it
 * waits for the X server in the retrace wait, the library's thread, which
 * also fills the sound buffer, leaves the events to it and makes no round
 * trip to the server of its own.
 */
#include "desktop/screen_mode.h"

#include "desktop/allegro_internals.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "global.h"
#include "desktop/scaling.h"
#include "desktop/x_errors.h"
#include "desktop/x_picture.h"

display_choice display_wanted;

namespace
{

/* What the screen shows now: the frames given to show_frame and whatever
 * went straight to the screen. */
BITMAP *shown = nullptr;
bool mode_set = false;

/* False where the player's allegro.cfg names a graphics driver: the game
 * then leaves its window to the library, as it comes. */
bool own_window = false;

/* Everything below is used under the library's X lock, by the main thread
 * and by the library's input thread. */
area first_monitor;  /* the monitor with the pointer when the game opened */
bool placed = false; /* the window has been shown full screen or as a window */
bool fullscreen = true;
int window_w = 0, window_h = 0; /* the top-level window, as last seen */
/* Where the player had the window (the window without its frame, pixels
 * of the X screen) before it went full screen; width 0 before that. */
area player_window;

/* A connection of our own that watches the top-level window's size and the
 * drawing window's exposures, so that the library's event loop, which
 * drops events it does not know, cannot lose them. */
Display *watch = nullptr;

/* What the game changed of the library's window, given back on closing. */
long library_top_mask = 0, library_picture_mask = 0;
void (*library_input_handler)() = nullptr;

std::atomic<bool> toggle_wanted{false};
std::atomic<bool> f11_held{false};
std::atomic<bool> switched_out{false};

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

/* Gives the top-level window's new size its picture: the scale that fits
 * (or the player's), the drawing window centred, everything redrawn. */
void lay_out(int width, int height)
{
    window_w = width;
    window_h = height;
    const int s = display_wanted.scale ? display_wanted.scale : largest_scale(width, height);
    if (!picture_ready_for(s))
        use_picture_scale(s);
    const area a = centred_picture(width, height, picture_scale());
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

/* When the game's own thread last looked for the X server's events, in
 * milliseconds on the steady clock; 0 before it first did. */
std::atomic<long long> game_looked_at{0};
/* Set on the game's thread while it runs a pass of the event handling. */
thread_local bool game_pass = false;
/* The game's thread looks at least every frame in play and in the menus,
 * and every 50 ms at the waiting screens. */
constexpr long long game_looks_within_ms = 100;
/* Set while the game's thread waits for the X server in wait_for_retrace. */
std::atomic<bool> game_waits_for_server{false};

long long steady_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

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
 * fade, say), the library's thread handles them as before. */
void handle_input()
{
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
        show_as(!fullscreen);
    } else if (width > 0 && (width != window_w || height != window_h)) {
        lay_out(width, height);
    } else if (x0 < x1) {
        const area r = picture_pixels_of(area{x0, y0, x1 - x0, y1 - y0}, picture_scale());
        put_picture(r.x, r.y, r.width, r.height);
        XFlush(_xwin.display);
    }
}

/* Inside _xwin_private_handle_input (on the library's input thread, or
 * on the game's in take_in_input), for every key pressed (scancode) or released (scancode | 0x80):
 * a press of F11 asks for the other way of showing, once however long it is held. */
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
 * every key that would reach the key buffer: F11 is the desktop's key, not the game's, and never
 * reaches it. */
int drop_f11(int key)
{
    return (key >> 8) == KEY_F11 ? 0 : key;
}
END_OF_FUNCTION(drop_f11)

void note_switch_out()
{
    switched_out = true;
}
END_OF_FUNCTION(note_switch_out)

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

/* Names the still unmapped top-level window after the game (the library
 * names it after itself) and marks it full screen, so that the window
 * manager shows it so from its first appearance. */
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
    first_monitor = pointer_monitor();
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

/* The library leaves what it puts on its window in the connection's
 * output buffer, where it waits for the next request that waits for an
 * answer (the retrace wait makes one a frame): what the game shows is sent
 * to the X server at once instead. */
void send_now()
{
    if (!_xwin.display)
        return;
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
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

} // namespace

int set_screen_mode()
{
    if (mode_set) {
        /* As a new mode would: a black screen and the default palette. */
        clear_bitmap(screen);
        clear_bitmap(shown);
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
    shown = create_bitmap(screen_width, screen_height);
    if (!shown)
        return -1;
    clear_bitmap(shown);

    LOCK_FUNCTION(note_key);
    LOCK_FUNCTION(drop_f11);
    LOCK_FUNCTION(note_switch_out);
    LOCK_VARIABLE(toggle_wanted);
    LOCK_VARIABLE(f11_held);
    LOCK_VARIABLE(switched_out);
    if (own_window)
        keyboard_lowlevel_callback = note_key;
    keyboard_callback = drop_f11;
    set_display_switch_callback(SWITCH_OUT, note_switch_out);
    return 0;
}

void close_desktop()
{
    if (!mode_set)
        return;
    keyboard_lowlevel_callback = nullptr;
    keyboard_callback = nullptr;
    remove_display_switch_callback(note_switch_out);
    if (watch) {
        XLOCK();
        give_back_window();
        XUNLOCK();
    }
    if (shown) {
        destroy_bitmap(shown);
        shown = nullptr;
    }
    mode_set = false;
}

void show_frame(BITMAP *frame)
{
    /* Each band of changed rows is sent as one rectangle from its first to
     * its last changed column. */
    static band bands[most_bands(screen_height)];
    const int n = changed_bands(frame->line, shown->line, screen_width, screen_height, bands);
    for (int i = 0; i < n; i++) {
        const band &b = bands[i];
        blit(frame, screen, b.left, b.top, b.left, b.top, b.width, b.height);
        blit(frame, shown, b.left, b.top, b.left, b.top, b.width, b.height);
    }
    if (n > 0)
        send_now();
}

void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width, int height)
{
    blit(source, screen, source_x, source_y, x, y, width, height);
    blit(source, shown, source_x, source_y, x, y, width, height);
    send_now();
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

namespace
{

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
