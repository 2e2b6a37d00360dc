// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * harness.h: drives the real quadfall binary on the X server that DISPLAY
 * names, the test program's own (x_server.h). Starts the game in a fresh
 * working directory, sends real key events through XTest, reads the screen
 * back, and waits with a bound on every wait, so a hung game fails a test
 * instead of hanging it.
 */
#ifndef HARNESS_H_INCLUDED
#define HARNESS_H_INCLUDED

#include <X11/keysym.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

struct DATAFILE;

namespace e2e
{

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb &o) const
    {
        return r == o.r && g == o.g && b == o.b;
    }
};

/* Colours as the X server shows them. */
struct screen_image {
    int width = 0, height = 0;
    std::vector<rgb> pixels;
    rgb at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }
    /* Pixels of the rectangle [x0, x1] x [y0, y1] equal to c. */
    int count(int x0, int y0, int x1, int y1, rgb c, int tolerance = 6) const;
    bool save_png(const std::string &path) const;
};

/* Screen colour of palette entry `index` of palette object `object` of the
 * built gamedata.dat (0 the play palette, 13 the title palette). */
rgb palette_colour(int object, int index);

/* The built gamedata.dat, loaded once with the library running without a
 * display: its pictures and font for drawing what the screen should show. */
DATAFILE *built_gamedata();

/* Nearly the same colour: the server may round a palette's 6-bit levels. */
inline bool near(rgb a, rgb b, int tolerance = 6)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

/* Where the game's 640 x 480 picture shows on the screen: its top-left
 * corner and its scale (each pixel a scale x scale square). The picture is
 * read through this view; at first the screen's origin, scale 1. */
void set_picture_view(int x, int y, int scale);

/* The same, for the picture shown width x height pixels large: at a whole
 * scale as above; filled, its pixels read by undoing the fill
 * (fill_reading.h). */
void set_picture_view_size(int x, int y, int width, int height);

/* Reads the picture, and areas, from `window` of the X server `display`
 * (":N") instead of from the screen: the window as the game drew it,
 * wherever a compositor shows it, the view's place counted in the window.
 * An empty `display` reads the screen again. */
void set_picture_source(const std::string &display, unsigned long window);

/* Reads the game's picture, 640 x 480, through the view. What cannot be
 * read (off the screen, or the window read has gone or is being resized)
 * is black: a wait looks again. */
screen_image grab_screen();

/* Reads only the part (x, y, w, h) of the picture: a 640 x 480 image that
 * is black elsewhere; a few milliseconds instead of the whole picture's
 * tenth of a second. */
screen_image grab_picture(int x, int y, int w, int h);

/* Reads the rectangle (x, y, w, h) of the screen as it is, w x h; an empty
 * image where it cannot be read. */
screen_image grab_area(int x, int y, int w, int h);

/* Saves `img` as <prefix><name>.png in the build tree's screenshots
 * folder and, with QUADFALL_DOCS_SCREENSHOTS=1 in the environment, as
 * <name>.png in docs/screenshots, the pictures README.md shows. */
bool keep_screenshot(const std::string &prefix, const std::string &name, const screen_image &img);

/* Saves a screenshot of the picture, or of the whole screen, into the
 * build tree's screenshots folder. */
void save_screenshot(const std::string &name, bool whole_screen = false);

/* Real key events. */
void key_down(unsigned long keysym);
void key_up(unsigned long keysym);
/* Press, hold for `hold_ms`, release. */
void tap(unsigned long keysym, int hold_ms = 80);
/* Releases every key these helpers hold down. */
void release_all_keys();

/* Presses the close button of the game's window, as a window manager does:
 * a WM_DELETE_WINDOW message to each top-level window that takes one.
 * False if no such window shows within `timeout_ms`. */
bool press_close_button(int timeout_ms = 5000);

/* Resident memory of a process (VmRSS), KiB, or -1. */
long resident_kib(int pid);

/* Polls `condition` every 20 ms until it holds or `timeout_ms` passes. */
bool wait_until(const std::function<bool()> &condition, int timeout_ms);
void sleep_ms(int ms);

/* The game binary running in its own temporary working directory. */
class game
{
  public:
    struct options {
        bool with_gamedata = true;
        std::string gamedata_path;            /* default: the built file */
        std::vector<unsigned char> highscore; /* written as highscore.dat if set */
        bool has_highscore = false;
        std::vector<std::string> env;       /* extra NAME=value entries */
        std::vector<std::string> unset_env; /* names removed from the environment */
        bool unset_display = false;
        std::string binary;            /* default: the built quadfall */
        std::vector<std::string> args; /* the game's command line */
        std::vector<std::string>
            command_prefix; /* a program that runs the game, and its arguments */
        /* Called with the working directory once it is laid out, before
         * the game starts. */
        std::function<void(const std::string &dir)> prepare;
    };

    game();
    explicit game(const options &opt);
    ~game();
    game(const game &) = delete;
    game &operator=(const game &) = delete;

    const std::string &dir() const
    {
        return dir_.path();
    }
    int pid() const
    {
        return pid_;
    } /* -1 once it has ended */
    bool running();
    /* Waits for the program to end; false on timeout (then it is killed). */
    bool wait_exit(int timeout_ms);
    int exit_status() const
    {
        return status_;
    } /* waitpid status */
    std::string stdout_text() const;
    std::string stderr_text() const;
    std::vector<unsigned char> read_file(const std::string &name) const;
    void kill();

  private:
    void start(const options &opt);
    /* The game's HOME: the test's own if it names one, else home_; either
     * way with the sound set-up every test game starts from. */
    std::string prepare_home(const options &opt);
    files::temp_dir dir_{"e2e"}; /* kept with QUADFALL_KEEP_E2E_DIRS set */
    files::temp_dir home_{"home"};
    int pid_ = -1;
    int status_ = 0;
};

/* The bound of the waits for a screen the game brings up by itself: it
 * fails a hung game, and leaves time for a machine that runs many tests
 * at once, where starting the game has been seen to take over 15 s. */
constexpr int screen_timeout_ms = 60000;

} // namespace e2e

/* What the tests look at on the game's screens: every test that drives
 * the game looks at some of it. */
#include "play_screen.h"
#include "screen_checks.h"

#endif
