// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * harness.cpp: the end-to-end harness. X11 and XTest for the screen and the
 * keyboard, fork and exec for the game, Allegro (without a display) to load
 * the built gamedata.dat and read its palettes.
 */
#include "harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <allegro.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <png.h>
#include <algorithm>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../support/file_bytes.h"
#include "fill_reading.h"
#include "x_server.h"

namespace e2e
{

namespace
{

std::set<unsigned long> held_keys;

const char default_asoundrc[] =
    "pcm.!default { type hw card 0 }\nctl.!default { type hw card 0 }\n";

/* The library's set-up as a player who asks for silence writes it. */
const char default_allegro_cfg[] = "[sound]\ndigi_card = 0\n";

/* The built data file, loaded once with the library running without a
 * display. */
DATAFILE *game_data()
{
    static DATAFILE *d = nullptr;
    if (!d) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
            std::abort();
        set_color_depth(8);
        d = load_datafile(QUADFALL_BUILD_DIR "/gamedata.dat");
        if (!d) {
            std::fprintf(stderr, "e2e: cannot load the built gamedata.dat\n");
            std::abort();
        }
    }
    return d;
}

int scale6(int v)
{
    return v * 255 / 63;
}

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int shift_of(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

} // namespace

DATAFILE *built_gamedata()
{
    return game_data();
}

int screen_image::count(int x0, int y0, int x1, int y1, rgb c, int tolerance) const
{
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (near(at(x, y), c, tolerance))
                n++;
    return n;
}

bool screen_image::save_png(const std::string &path) const
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(&pixels[static_cast<size_t>(y) * width]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

rgb palette_colour(int object, int index)
{
    const RGB *pal = static_cast<const RGB *>(game_data()[object].dat);
    const RGB &c = pal[index & 255];
    return rgb{static_cast<uint8_t>(scale6(c.r)), static_cast<uint8_t>(scale6(c.g)),
               static_cast<uint8_t>(scale6(c.b))};
}

namespace
{

/* Where the game's picture shows on the screen, and how large. */
int view_x = 0, view_y = 0, view_w = 640, view_h = 480;

/* A window of another X server read instead of the screen. */
Display *source = nullptr;
Window source_window = None;

/* The server copies what is read into memory the harness shares with it,
 * one segment for each connection read through, kept and grown as larger
 * rectangles are read: through the socket, the pixels were copied four
 * times, and the waits, reading the screen every 20 ms, took more of the
 * tests' processor time than the games they watch. A server without the
 * shared-memory extension is read through the socket. */
struct shared_reading {
    unsigned connection = 0;
    Display *display = nullptr;
    Window window = None;
    Visual *visual = nullptr;
    int depth = 0;
    XShmSegmentInfo segment{};
    size_t size = 0;
    bool refused = false;
};
shared_reading screen_reading, source_reading;
/* The connections to another X server opened so far. */
unsigned sources_opened = 0;

/* Lets go of the segment: at the server's end too while the connection it
 * was attached through is open (closing a connection lets go there). */
void drop_segment(shared_reading &r, bool connection_open)
{
    if (!r.size)
        return;
    if (connection_open) {
        without_x_errors(r.display, [&] { XShmDetach(r.display, &r.segment); });
    }
    shmdt(r.segment.shmaddr);
    r.size = 0;
}

/* A new segment of `bytes`, attached at both ends, or false. */
bool attach_segment(shared_reading &r, size_t bytes)
{
    Display *d = r.display;
    r.segment = XShmSegmentInfo{};
    r.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (r.segment.shmid < 0)
        return false;
    r.segment.shmaddr = static_cast<char *>(shmat(r.segment.shmid, nullptr, 0));
    /* Gone once both ends have let go, however the test ends. */
    shmctl(r.segment.shmid, IPC_RMID, nullptr);
    if (r.segment.shmaddr == reinterpret_cast<char *>(-1))
        return false;
    r.size = bytes;
    r.segment.readOnly = False;
    bool attached = false;
    without_x_errors(d, [&] { attached = XShmAttach(d, &r.segment) != 0; });
    /* An error in the attach itself is trapped and not told: a read of one
     * pixel of the root window shows whether it held. */
    const int screen = DefaultScreen(d);
    XImage *probe = attached ? XShmCreateImage(d, DefaultVisual(d, screen),
                                               static_cast<unsigned>(DefaultDepth(d, screen)),
                                               ZPixmap, r.segment.shmaddr, &r.segment, 1, 1)
                             : nullptr;
    bool read = false;
    if (probe) {
        without_x_errors(
            d, [&] { read = XShmGetImage(d, DefaultRootWindow(d), probe, 0, 0, AllPlanes) != 0; });
        XDestroyImage(probe);
    }
    if (!read)
        drop_segment(r, attached);
    return read;
}

/* A segment of at least `bytes` for reading `from` through connection
 * number `connection`, or false where the server does not share memory. */
bool shared_memory_for(shared_reading &r, Display *d, unsigned connection, Window from,
                       size_t bytes)
{
    if (r.connection != connection || r.window != from) {
        drop_segment(r, r.connection == connection);
        r = shared_reading{};
        r.connection = connection;
        r.display = d;
        r.window = from;
        XWindowAttributes a{};
        bool known = false;
        without_x_errors(d, [&] { known = XGetWindowAttributes(d, from, &a) != 0; });
        r.refused = !known || !XShmQueryExtension(d);
        r.visual = a.visual;
        r.depth = a.depth;
    }
    if (r.refused || r.size >= bytes)
        return !r.refused;
    drop_segment(r, true);
    r.refused = !attach_segment(r, bytes);
    return !r.refused;
}

/* The screen's pixels in the rectangle, or null where the rectangle
 * cannot be read. The image is the caller's to destroy, before the next
 * read. */
XImage *read_screen(int x, int y, int w, int h)
{
    /* The window goes when the game ends, and a region read while a window
     * is moved or resized may stand partly off the screen: no image then,
     * and a wait looks again. */
    Display *d = source ? source : x_connection();
    const Window from = source ? source_window : DefaultRootWindow(d);
    shared_reading &r = source ? source_reading : screen_reading;
    const unsigned connection = source ? sources_opened : x_connection_number();
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    XImage *xi = nullptr;
    /* The shared read asks more than the plain one: the rectangle must
     * stand on the screen, where a composited window's own picture is read
     * wherever the window stands. What it refuses is read the plain way. */
    if (shared_memory_for(r, d, connection, from, bytes)) {
        xi =
            XShmCreateImage(d, r.visual, static_cast<unsigned>(r.depth), ZPixmap, r.segment.shmaddr,
                            &r.segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (xi && static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(h) <= r.size) {
            bool read = false;
            without_x_errors(d, [&] { read = XShmGetImage(d, from, xi, x, y, AllPlanes) != 0; });
            if (read)
                return xi;
        }
        if (xi)
            XDestroyImage(xi);
        xi = nullptr;
    }
    without_x_errors(d, [&] {
        xi = XGetImage(d, from, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                       ZPixmap);
    });
    return xi;
}

/* The size of what is read: the screen, or the window read instead. */
void read_size(int &w, int &h)
{
    if (!source) {
        Display *d = x_connection();
        w = DisplayWidth(d, DefaultScreen(d));
        h = DisplayHeight(d, DefaultScreen(d));
        return;
    }
    XWindowAttributes a{};
    without_x_errors(source, [&] {
        if (!XGetWindowAttributes(source, source_window, &a))
            a.width = a.height = 0;
    });
    w = a.width;
    h = a.height;
}

/* The colours of an image's pixels, its masks' shifts found once. The
 * usual image, 32 bits a pixel in the machine's byte order, is read
 * straight from its rows; any other through Xlib. */
struct pixel_reader {
    explicit pixel_reader(const XImage *image)
        : xi(image), red(shift_of(image->red_mask)), green(shift_of(image->green_mask)),
          blue(shift_of(image->blue_mask)),
          direct(image->format == ZPixmap && image->bits_per_pixel == 32 &&
                 image->byte_order == (host_is_lsb_first() ? LSBFirst : MSBFirst))
    {
    }

    /* The colours of `n` pixels of row `y`, from column `x` on, every
     * `step`th, into `out`. Everything the loop reads is a local: what it
     * writes are bytes, which may alias anything. */
    void row(int x, int y, int step, int n, rgb *out) const
    {
        const unsigned long rm = xi->red_mask, gm = xi->green_mask, bm = xi->blue_mask;
        const int rs = red, gs = green, bs = blue;
        if (!direct) {
            for (int i = 0; i < n; i++) {
                const unsigned long p = XGetPixel(const_cast<XImage *>(xi), x + i * step, y);
                out[i] =
                    rgb{static_cast<uint8_t>((p & rm) >> rs), static_cast<uint8_t>((p & gm) >> gs),
                        static_cast<uint8_t>((p & bm) >> bs)};
            }
            return;
        }
        const char *from =
            xi->data + static_cast<size_t>(y) * xi->bytes_per_line + static_cast<size_t>(x) * 4;
        const size_t stride = static_cast<size_t>(step) * 4;
        for (int i = 0; i < n; i++, from += stride) {
            uint32_t p;
            std::memcpy(&p, from, 4);
            out[i] = rgb{static_cast<uint8_t>((p & rm) >> rs), static_cast<uint8_t>((p & gm) >> gs),
                         static_cast<uint8_t>((p & bm) >> bs)};
        }
    }

    static bool host_is_lsb_first()
    {
        const uint16_t one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        return first == 1;
    }

    const XImage *xi;
    int red, green, blue;
    bool direct;
};

} // namespace

void set_picture_view(int x, int y, int scale)
{
    scale = scale < 1 ? 1 : scale;
    set_picture_view_size(x, y, 640 * scale, 480 * scale);
}

void set_picture_view_size(int x, int y, int width, int height)
{
    view_x = x;
    view_y = y;
    view_w = width < 640 ? 640 : width;
    view_h = height < 480 ? 480 : height;
}

void set_picture_source(const std::string &display, unsigned long window)
{
    if (source) {
        drop_segment(source_reading, true);
        XCloseDisplay(source);
    }
    source = display.empty() ? nullptr : XOpenDisplay(display.c_str());
    sources_opened++;
    source_window = window;
}

screen_image grab_area(int x, int y, int w, int h)
{
    screen_image img;
    XImage *xi = read_screen(x, y, w, h);
    if (!xi)
        return img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h);
    const pixel_reader pixels(xi);
    for (int v = 0; v < h; v++)
        pixels.row(0, v, 1, w, &img.pixels[static_cast<size_t>(v) * w]);
    XDestroyImage(xi);
    return img;
}

screen_image grab_picture(int x, int y, int w, int h)
{
    if (view_w % 640 != 0 || view_h % 480 != 0)
        return read_filled(view_x, view_y, view_w, view_h, x, y, w, h);
    /* Only what is on the screen is read: a window may stand partly off
     * it. */
    int read_w, read_h;
    read_size(read_w, read_h);
    const int s = view_w / 640;
    const int left = std::max(view_x + x * s, 0), top = std::max(view_y + y * s, 0);
    const int right = std::min(view_x + (x + w) * s, read_w);
    const int bottom = std::min(view_y + (y + h) * s, read_h);
    screen_image img;
    img.width = 640;
    img.height = 480;
    img.pixels.assign(640 * 480, rgb{0, 0, 0});
    if (right <= left || bottom <= top)
        return img;
    XImage *xi = read_screen(left, top, right - left, bottom - top);
    if (!xi)
        return img;
    /* The picture's pixels whose top-left screen pixel was read: columns
     * u0 .. u1 - 1 and rows v0 .. v1 - 1. */
    const int u0 = std::max(x, (left - view_x + s - 1) / s),
              u1 = std::min(x + w, (right - view_x + s - 1) / s);
    const int v0 = std::max(y, (top - view_y + s - 1) / s),
              v1 = std::min(y + h, (bottom - view_y + s - 1) / s);
    const pixel_reader pixels(xi);
    for (int v = v0; v < v1 && u0 < u1; v++)
        pixels.row(view_x + u0 * s - left, view_y + v * s - top, s, u1 - u0,
                   &img.pixels[static_cast<size_t>(v) * 640 + u0]);
    XDestroyImage(xi);
    return img;
}

screen_image grab_screen()
{
    return grab_picture(0, 0, 640, 480);
}

bool keep_screenshot(const std::string &prefix, const std::string &name, const screen_image &img)
{
    const std::string build = QUADFALL_BUILD_DIR "/screenshots";
    mkdir(build.c_str(), 0755);
    bool saved = img.save_png(build + "/" + prefix + name + ".png");
    const char *docs = std::getenv("QUADFALL_DOCS_SCREENSHOTS");
    if (docs && std::string(docs) == "1") {
        const std::string dir = QUADFALL_SOURCE_DIR "/docs/screenshots";
        mkdir(dir.c_str(), 0755);
        saved = img.save_png(dir + "/" + name + ".png") && saved;
    }
    return saved;
}

void save_screenshot(const std::string &name, bool whole_screen)
{
    std::string dir = QUADFALL_BUILD_DIR "/screenshots";
    mkdir(dir.c_str(), 0755);
    if (!whole_screen) {
        grab_screen().save_png(dir + "/" + name + ".png");
        return;
    }
    int w, h;
    read_size(w, h);
    grab_area(0, 0, w, h).save_png(dir + "/" + name + ".png");
}

void key_down(unsigned long keysym)
{
    Display *d = x_connection();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), True, CurrentTime);
    XFlush(d);
    held_keys.insert(keysym);
}

void key_up(unsigned long keysym)
{
    Display *d = x_connection();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), False, CurrentTime);
    XFlush(d);
    held_keys.erase(keysym);
}

void tap(unsigned long keysym, int hold_ms)
{
    key_down(keysym);
    sleep_ms(hold_ms);
    key_up(keysym);
}

void release_all_keys()
{
    std::set<unsigned long> keys = held_keys;
    for (unsigned long k : keys)
        key_up(k);
}

namespace
{

/* The top-level windows that take WM_DELETE_WINDOW. */
std::vector<Window> closable_windows(Display *d, Atom delete_window)
{
    std::vector<Window> out;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return out;
    for (unsigned i = 0; i < count; i++) {
        Atom *protocols = nullptr;
        int n = 0;
        if (!XGetWMProtocols(d, children[i], &protocols, &n))
            continue;
        for (int k = 0; k < n; k++)
            if (protocols[k] == delete_window)
                out.push_back(children[i]);
        XFree(protocols);
    }
    if (children)
        XFree(children);
    return out;
}

} // namespace

bool press_close_button(int timeout_ms)
{
    Display *d = x_connection();
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    std::vector<Window> windows;
    if (!wait_until([&] { return !(windows = closable_windows(d, delete_window)).empty(); },
                    timeout_ms))
        return false;
    for (Window w : windows) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(delete_window);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
    }
    XFlush(d);
    return true;
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool wait_until(const std::function<bool()> &condition, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        sleep_ms(20);
    }
}

game::game()
{
    start(options());
}

game::game(const options &opt)
{
    start(opt);
}

game::~game()
{
    release_all_keys();
    kill();
    if (getenv("QUADFALL_KEEP_E2E_DIRS"))
        dir_.keep();
}

std::string game::prepare_home(const options &opt)
{
    std::string home = home_.path();
    /* Readable by a game that runs as another user (under sway). */
    chmod(home.c_str(), 0755);
    for (const std::string &e : opt.env)
        if (e.compare(0, 5, "HOME=") == 0)
            home = e.substr(5);
    /* ALSA's default device as it stands without a sound server's plugin:
     * the first card, which a test machine does not have, and the
     * library's set-up asking for silence, so that the game plays in
     * silence without saying it cannot find a card. A machine whose ALSA
     * default leads to PipeWire would otherwise load that plugin into every
     * game, sanitizer builds included, and its client leaks as it unloads;
     * and where the library's software MIDI player has played, the library
     * leaves its patch file open at the end, which the sanitizer build
     * reports. A test that sets up sound of its own writes its own
     * .asoundrc and allegro.cfg first. */
    struct stat st;
    if (stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const auto write_if_missing = [&st](const std::string &path, const std::string &text) {
            if (stat(path.c_str(), &st) != 0)
                files::write_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
        };
        write_if_missing(home + "/.asoundrc", default_asoundrc);
        write_if_missing(home + "/allegro.cfg", default_allegro_cfg);
    }
    return home;
}

void game::start(const options &opt)
{
    if (opt.with_gamedata) {
        std::string from =
            opt.gamedata_path.empty() ? QUADFALL_BUILD_DIR "/gamedata.dat" : opt.gamedata_path;
        if (!files::copy_file(from, dir_ / "gamedata.dat"))
            std::abort();
    }
    if (opt.has_highscore)
        files::write_bytes(dir_ / "highscore.dat", opt.highscore);
    if (opt.prepare)
        opt.prepare(dir_.path());
    std::string binary = opt.binary.empty() ? QUADFALL_BINARY : opt.binary;
    const std::string home = prepare_home(opt);

    /* Make sure no key is left down from an earlier test. */
    release_all_keys();

    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir().c_str()) != 0)
            _exit(126);
        int out = open((dir_ / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setenv("HOME", home.c_str(), 1);
        /* The game's settings come from that HOME, never from the
         * player's own folder, unless the test names one. */
        unsetenv("XDG_CONFIG_HOME");
        for (const std::string &e : opt.env)
            putenv(strdup(e.c_str()));
        for (const std::string &e : opt.unset_env)
            unsetenv(e.c_str());
        if (opt.unset_display)
            unsetenv("DISPLAY");
        std::vector<char *> argv;
        for (const std::string &a : opt.command_prefix)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(const_cast<char *>(binary.c_str()));
        for (const std::string &a : opt.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
}

bool game::running()
{
    if (pid_ <= 0)
        return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        pid_ = -1;
        return false;
    }
    return true;
}

bool game::wait_exit(int timeout_ms)
{
    if (wait_until([this] { return !running(); }, timeout_ms))
        return true;
    kill();
    return false;
}

void game::kill()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
}

std::string game::stdout_text() const
{
    return read_text(dir_ / ".stdout");
}

std::string game::stderr_text() const
{
    return read_text(dir_ / ".stderr");
}

std::vector<unsigned char> game::read_file(const std::string &name) const
{
    std::string s = read_text(dir_ / name);
    return std::vector<unsigned char>(s.begin(), s.end());
}

long resident_kib(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace e2e
