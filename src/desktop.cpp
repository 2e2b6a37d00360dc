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
 * in it, black around, and the library's last step is replaced by one that
 * enlarges the converted region by the scale before putting it.
 *
 * The library's input thread calls handle_input, under the library's X
 * lock: it follows the top-level window's size (a window manager may
 * resize it at any time), redraws what the X server exposes, and switches
 * between full screen and the window when F11 was pressed, all without
 * touching the screen bitmap or the palette.
 */
#include "desktop.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <getopt.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global.h"
#include "x_errors.h"

display_choice display_wanted;

namespace {

/* ---- the command line ---- */

constexpr int max_scale = 64;

const char usage[] =
    "Usage: quadfall [OPTION]...\n"
    "A falling-block puzzle game.\n"
    "\n"
    "  --fullscreen   fill the whole screen (the default)\n"
    "  --window       play in a window\n"
    "  --scale N      draw each pixel of the 640 x 480 picture as N x N pixels;\n"
    "                 the default is the largest whole number that fits\n"
    "  --config FILE  read the settings from FILE (keys, key repeat, options)\n"
    "                 instead of ~/.config/quadfall/quadfall.cfg\n"
    "  --help         show this help and end\n"
    "  --version      show the version and end\n"
    "\n"
    "F11 switches between full screen and the window at any time.\n";

/* What the player typed, fit for one line of a message: control bytes,
 * bytes that are not UTF-8 and the backslash are written as escapes (\n,
 * \t, \r, \\, \xNN); printable UTF-8 characters stay as they are. */
std::string escaped(const char *typed)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(typed);
    while (*p) {
        const unsigned char c = *p;
        if (c == '\\') {
            out += "\\\\";
            p++;
            continue;
        }
        if (c == '\n' || c == '\t' || c == '\r') {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            p++;
            continue;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            p++;
            continue;
        }
        /* A whole UTF-8 character of two to four bytes, shortest form, no
         * surrogate, above the C1 controls: kept. */
        int length = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
        uint32_t code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
        for (int i = 1; i < length; i++) {
            if ((p[i] & 0xc0) != 0x80) {
                length = 0;
                break;
            }
            code = code << 6 | (p[i] & 0x3fu);
        }
        const uint32_t least[] = {0, 0, 0xa0, 0x800, 0x10000};
        if (length > 0 && code >= least[length] && code <= 0x10ffff &&
            !(code >= 0xd800 && code <= 0xdfff)) {
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
            p += length;
            continue;
        }
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
        p++;
    }
    return out;
}

std::string refusal(const std::string &what)
{
    return "quadfall: " + what + "; see 'quadfall --help'";
}

/* A whole number from 1 to max_scale, or 0. */
int scale_value(const char *text)
{
    if (*text < '0' || *text > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > max_scale)
        return 0;
    return static_cast<int>(n);
}

/* ---- the window ---- */

constexpr int picture_width = screen_width;
constexpr int picture_height = screen_height;

/* What the screen shows now: the frames given to show_frame and whatever
 * went straight to the screen. */
BITMAP *shown = nullptr;
bool mode_set = false;

/* False where the player's allegro.cfg names a graphics driver: the game
 * then leaves its window to the library, as it comes. */
bool own_window = false;

/* Everything below is used under the library's X lock, by the main thread
 * and by the library's input thread. */
int screen_w = picture_width, screen_h = picture_height; /* the desktop */
bool fullscreen = true;
int scale = 1;
int window_w = 0, window_h = 0; /* the top-level window, as last seen */

/* A connection of our own that watches the top-level window's size and the
 * drawing window's exposures, so that the library's event loop, which
 * drops events it does not know, cannot lose them. */
Display *watch = nullptr;

/* The enlarged picture on its way to the server; none at scale 1. */
XImage *enlarged = nullptr;
XShmSegmentInfo enlarged_shm;
bool enlarged_in_shm = false;

void (*library_redrawer)(int, int, int, int) = nullptr;

std::atomic<bool> toggle_wanted{false};
std::atomic<bool> switched_out{false};

/* The largest whole scale at which the picture fits in width x height. */
int largest_scale(int width, int height)
{
    return std::max(1, std::min(width / picture_width, height / picture_height));
}

bool scale_fits(int s)
{
    return picture_width * s <= screen_w && picture_height * s <= screen_h;
}

/* The window's scale: the player's, or the largest whose height fits in
 * nine tenths of the screen's. */
int window_scale()
{
    if (display_wanted.scale)
        return display_wanted.scale;
    return std::max(1, std::min(screen_w / picture_width, screen_h * 9 / 10 / picture_height));
}

void drop_enlarged()
{
    if (!enlarged)
        return;
    if (enlarged_in_shm) {
        XShmDetach(_xwin.display, &enlarged_shm);
        XSync(_xwin.display, False);
        shmdt(enlarged_shm.shmaddr);
        enlarged->data = nullptr;
    }
    XDestroyImage(enlarged);
    enlarged = nullptr;
}

XImage *make_shm_image(int width, int height)
{
    XImage *image = XShmCreateImage(_xwin.display, _xwin.visual, _xwin.window_depth, ZPixmap,
                                    nullptr, &enlarged_shm, width, height);
    if (!image)
        return nullptr;
    enlarged_shm.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (enlarged_shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    void *memory = shmat(enlarged_shm.shmid, nullptr, 0);
    /* Marked for removal at once: it goes when the game and the server
     * have both let go of it, however the game ends. */
    shmctl(enlarged_shm.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void *>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    enlarged_shm.shmaddr = image->data = static_cast<char *>(memory);
    enlarged_shm.readOnly = False;
    if (!XShmAttach(_xwin.display, &enlarged_shm)) {
        shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    XSync(_xwin.display, False);
    return image;
}

XImage *make_plain_image(int width, int height)
{
    XImage *image = XCreateImage(_xwin.display, _xwin.visual, _xwin.window_depth, ZPixmap, 0,
                                 nullptr, width, height, 32, 0);
    if (!image)
        return nullptr;
    image->data = static_cast<char *>(std::calloc(static_cast<size_t>(image->bytes_per_line),
                                                  static_cast<size_t>(height)));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

/* Makes the enlarged picture for scale s; at scale 1, or where it cannot be
 * made in the library's own pixel format, the library puts its picture as
 * it is. */
void use_scale(int s)
{
    drop_enlarged();
    scale = 1;
    const XImage *picture = _xwin.ximage;
    if (s <= 1 || !picture || picture->bits_per_pixel % 8 != 0)
        return;
    enlarged_in_shm = _xwin.use_shm;
    enlarged = enlarged_in_shm ? make_shm_image(picture_width * s, picture_height * s) : nullptr;
    if (!enlarged) {
        enlarged_in_shm = false;
        enlarged = make_plain_image(picture_width * s, picture_height * s);
    }
    if (enlarged && enlarged->bits_per_pixel != picture->bits_per_pixel)
        drop_enlarged();
    if (enlarged)
        scale = s;
}

/* Puts the region (x, y, w, h) of the picture, converted by the library,
 * on the drawing window: the library's own way at scale 1, enlarged
 * otherwise. Runs under the X lock. */
void put_picture(int x, int y, int w, int h)
{
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, picture_width - x);
    h = std::min(h, picture_height - y);
    if (w <= 0 || h <= 0)
        return;
    const XImage *picture = _xwin.ximage;
    if (!enlarged || !picture) {
        library_redrawer(x, y, w, h);
        return;
    }

    const int bytes = picture->bits_per_pixel / 8;
    const int row_bytes = w * scale * bytes;
    for (int row = y; row < y + h; row++) {
        const unsigned char *from = reinterpret_cast<const unsigned char *>(picture->data) +
                                    static_cast<size_t>(row) * picture->bytes_per_line +
                                    static_cast<size_t>(x) * bytes;
        unsigned char *to = reinterpret_cast<unsigned char *>(enlarged->data) +
                            static_cast<size_t>(row) * scale * enlarged->bytes_per_line +
                            static_cast<size_t>(x) * scale * bytes;
        if (bytes == 4) {
            const uint32_t *p = reinterpret_cast<const uint32_t *>(from);
            uint32_t *q = reinterpret_cast<uint32_t *>(to);
            for (int i = 0; i < w; i++)
                for (int k = 0; k < scale; k++)
                    *q++ = p[i];
        } else {
            unsigned char *q = to;
            for (int i = 0; i < w; i++)
                for (int k = 0; k < scale; k++, q += bytes)
                    std::memcpy(q, from + static_cast<size_t>(i) * bytes, bytes);
        }
        for (int k = 1; k < scale; k++)
            std::memcpy(to + static_cast<size_t>(k) * enlarged->bytes_per_line, to, row_bytes);
    }

    const int ex = x * scale, ey = y * scale, ew = w * scale, eh = h * scale;
    if (enlarged_in_shm)
        XShmPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, ex, ey, ex, ey, ew, eh,
                     False);
    else
        XPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, ex, ey, ex, ey, ew, eh);
}

/* Gives the top-level window's new size its picture: the scale that fits
 * (or the player's), the drawing window centred, everything redrawn. */
void lay_out(int width, int height)
{
    window_w = width;
    window_h = height;
    const int s = display_wanted.scale ? display_wanted.scale : largest_scale(width, height);
    if (s != scale || (s > 1 && !enlarged))
        use_scale(s);
    const int w = picture_width * scale, h = picture_height * scale;
    XMoveResizeWindow(_xwin.display, _xwin.window, (width - w) / 2, (height - h) / 2,
                      static_cast<unsigned>(w), static_cast<unsigned>(h));
    put_picture(0, 0, picture_width, picture_height);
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

/* Full screen or the window: the size hints, the state, the size. Without
 * a window manager the size alone does it. */
void show_as(bool full)
{
    fullscreen = full;
    const int min_scale = display_wanted.scale ? display_wanted.scale : 1;
    if (XSizeHints *hints = XAllocSizeHints()) {
        /* The library pins the window to the mode's size; it may now be
         * anything from one picture up, maximised or full screen. */
        hints->flags = PMinSize;
        hints->min_width = picture_width * min_scale;
        hints->min_height = picture_height * min_scale;
        XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
        XFree(hints);
    }
    int width, height;
    if (full) {
        width = screen_w;
        height = screen_h;
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        send_fullscreen_state(true);
    } else {
        const int s = window_scale();
        width = picture_width * s;
        height = picture_height * s;
        send_fullscreen_state(false);
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, (screen_w - width) / 2,
                          (screen_h - height) / 2, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    }
    lay_out(width, height);
}

/* The library's input thread, under the X lock: the library's own events
 * first, then ours. */
void handle_input()
{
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
        } else if (event.type == DestroyNotify &&
                   event.xdestroywindow.window == _xwin.wm_window) {
            window_destroyed();
        } else if (event.type == Expose && event.xexpose.window == _xwin.window) {
            x0 = std::min(x0, event.xexpose.x);
            y0 = std::min(y0, event.xexpose.y);
            x1 = std::max(x1, event.xexpose.x + event.xexpose.width);
            y1 = std::max(y1, event.xexpose.y + event.xexpose.height);
        }
    }

    if (toggle_wanted.exchange(false)) {
        show_as(!fullscreen);
    } else if (width > 0 && (width != window_w || height != window_h)) {
        lay_out(width, height);
    } else if (x0 < x1) {
        /* Window pixels to picture pixels, rounding outwards. */
        put_picture(x0 / scale, y0 / scale, (x1 + scale - 1) / scale - x0 / scale,
                    (y1 + scale - 1) / scale - y0 / scale);
        XFlush(_xwin.display);
    }
}

/* The library's keyboard thread: F11 asks for the other way of showing. */
void note_key(int scancode)
{
    if (scancode == KEY_F11)
        toggle_wanted = true;
}
END_OF_FUNCTION(note_key)

/* F11 is the desktop's key, not the game's: it never reaches the key
 * buffer. */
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

/* Where the window is left to the library, watches it only for its end,
 * which the library would not notice: the game ends as its close button
 * ends it. */
void watch_for_destruction()
{
    if (!_xwin.display || _xwin.wm_window == None)
        return;
    watch = XOpenDisplay(DisplayString(_xwin.display));
    if (!watch)
        return;
    XSelectInput(watch, _xwin.wm_window, StructureNotifyMask);
    XFlush(watch);
    _xwin_input_handler = handle_input;
}

/* Takes over the way the library's picture reaches its window. */
void take_over_window()
{
    watch = XOpenDisplay(DisplayString(_xwin.display));
    if (!watch)
        return;
    /* Exposures and sizes come to our connection; the library keeps the
     * keys, the focus and the close button. */
    XWindowAttributes attributes;
    XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attributes);
    XSelectInput(_xwin.display, _xwin.wm_window, attributes.your_event_mask & ~ExposureMask);
    XGetWindowAttributes(_xwin.display, _xwin.window, &attributes);
    XSelectInput(_xwin.display, _xwin.window, attributes.your_event_mask & ~ExposureMask);
    XSelectInput(watch, _xwin.wm_window, StructureNotifyMask);
    XSelectInput(watch, _xwin.window, ExposureMask);
    XFlush(watch);

    library_redrawer = _xwin_window_redrawer;
    _xwin_window_redrawer = put_picture;
    _xwin_input_handler = handle_input;
    own_window = true;
    show_as(display_wanted.fullscreen);
}

} // namespace

command_line parse_command_line(int argc, char **argv)
{
    static const option options[] = {
        {"fullscreen", no_argument, nullptr, 'f'}, {"window", no_argument, nullptr, 'w'},
        {"scale", required_argument, nullptr, 's'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},    {"config", required_argument, nullptr, 'c'},
        {nullptr, 0, nullptr, 0},
    };
    command_line result;
    opterr = 0;
    optind = 0; /* a fresh scan, whatever scanned before */
    for (;;) {
        int c = getopt_long(argc, argv, "+:", options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'f':
            result.display.fullscreen = true;
            break;
        case 'w':
            result.display.fullscreen = false;
            break;
        case 's':
            result.display.scale = scale_value(optarg);
            if (!result.display.scale) {
                result.what = command_line::refuse;
                result.problem = refusal("--scale takes a whole number from 1 to " +
                                         std::to_string(max_scale) + ", not '" +
                                         escaped(optarg) + "'");
                return result;
            }
            break;
        case 'c':
            if (!*optarg) {
                result.what = command_line::refuse;
                result.problem = refusal("--config takes the name of a settings file");
                return result;
            }
            result.config_file = optarg;
            break;
        case 'h':
            if (result.what != command_line::version)
                result.what = command_line::help;
            break;
        case 'v':
            if (result.what != command_line::help)
                result.what = command_line::version;
            break;
        case ':':
            result.what = command_line::refuse;
            result.problem = refusal("option '" + escaped(argv[optind - 1]) + "' needs a value");
            return result;
        default:
            result.what = command_line::refuse;
            result.problem = refusal("unknown option '" + escaped(argv[optind - 1]) + "'");
            return result;
        }
    }
    if (optind < argc) {
        result.what = command_line::refuse;
        result.problem = refusal("unexpected argument '" + escaped(argv[optind]) + "'");
    }
    return result;
}

const char *usage_text()
{
    return usage;
}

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
        if (set_gfx_mode(GFX_AUTODETECT, picture_width, picture_height, 0, 0) < 0)
            return -1;
        XLOCK();
        watch_for_destruction();
        XUNLOCK();
    } else {
        if (get_desktop_resolution(&screen_w, &screen_h) != 0 || screen_w <= 0 || screen_h <= 0) {
            screen_w = picture_width;
            screen_h = picture_height;
        }
        if (display_wanted.scale && !scale_fits(display_wanted.scale)) {
            std::fprintf(stderr,
                         "quadfall: --scale %d does not fit this %d x %d screen; the largest "
                         "that does is %d\n",
                         display_wanted.scale, screen_w, screen_h,
                         largest_scale(screen_w, screen_h));
            allegro_exit();
            std::exit(2);
        }
        /* The window shows first full screen even where a window is asked
         * for: the library shows it at 640 x 480, and a window manager that
         * placed it so would leave the larger window where the small one
         * fitted, partly off the screen; from full screen it comes back to
         * a place where it fits. */
        XLOCK();
        prepare_window();
        XUNLOCK();
        if (set_gfx_mode(GFX_XWINDOWS, picture_width, picture_height, 0, 0) < 0)
            return -1;
        XLOCK();
        take_over_window();
        XUNLOCK();
    }
    mode_set = true;
    shown = create_bitmap(picture_width, picture_height);
    if (!shown)
        return -1;
    clear_bitmap(shown);

    LOCK_FUNCTION(note_key);
    LOCK_FUNCTION(drop_f11);
    LOCK_FUNCTION(note_switch_out);
    LOCK_VARIABLE(toggle_wanted);
    LOCK_VARIABLE(switched_out);
    if (own_window)
        keyboard_lowlevel_callback = note_key;
    keyboard_callback = drop_f11;
    set_display_switch_callback(SWITCH_OUT, note_switch_out);
    return 0;
}

void show_frame(BITMAP *frame)
{
    /* Bands of changed rows, each sent as one rectangle from its first to
     * its last changed column. */
    int band_top = -1, band_left = picture_width, band_right = -1;
    for (int y = 0; y <= picture_height; y++) {
        int left = picture_width, right = -1;
        if (y < picture_height) {
            const unsigned char *now = frame->line[y];
            const unsigned char *was = shown->line[y];
            if (std::memcmp(now, was, picture_width) != 0) {
                left = 0;
                while (now[left] == was[left])
                    left++;
                right = picture_width - 1;
                while (now[right] == was[right])
                    right--;
            }
        }
        if (right >= 0) {
            if (band_top < 0)
                band_top = y;
            band_left = std::min(band_left, left);
            band_right = std::max(band_right, right);
            continue;
        }
        if (band_top >= 0) {
            const int w = band_right - band_left + 1, h = y - band_top;
            blit(frame, screen, band_left, band_top, band_left, band_top, w, h);
            blit(frame, shown, band_left, band_top, band_left, band_top, w, h);
            band_top = -1;
            band_left = picture_width;
            band_right = -1;
        }
    }
}

void blit_to_screen(BITMAP *source, int source_x, int source_y, int x, int y, int width,
                    int height)
{
    blit(source, screen, source_x, source_y, x, y, width, height);
    blit(source, shown, source_x, source_y, x, y, width, height);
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
