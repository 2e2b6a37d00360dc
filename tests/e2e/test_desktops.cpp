// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The game on the desktops players have, each run for real on a 1920 x 1080
 * screen: an X server with the window manager openbox, and the compositors
 * weston and sway with Xwayland inside an X server (keys sent to that
 * server reach the game through the compositor's own seat; the picture is
 * read back from it).
 * Full screen fills the screen at scale 2, centred, black around; --window
 * is a 1280 x 960 window; both take the keys through a whole cycle.
 * Monitors side by side (Xephyr's screens joined by Xinerama, under
 * openbox): the game shows on one, by that monitor's own rule: its whole
 * scale, or filled. F11 held, the window
 * resized, X servers whose shared memory the game cannot use, and one that
 * takes no second connection.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cycle.h"
#include "desktops.h"
#include "fill_checks.h"
#include "harness.h"
#include "menu_pictures.h"
#include "screen_checks.h"
#include "x_server.h"

using namespace e2e;

namespace
{

constexpr int screen_w = 1920, screen_h = 1080;

enum class desktop_kind { openbox, weston };

/* A 1920 x 1080 X server made current, and the desktop on it. */
struct desktop {
    explicit desktop(desktop_kind kind) : screen(screen_w, screen_h)
    {
        screen.make_current();
        if (kind == desktop_kind::openbox) {
            wm = std::make_unique<window_manager>();
            problem = wm->problem();
            game_display = screen.display();
        } else {
            weston = std::make_unique<compositor>(screen_w, screen_h);
            problem = weston->problem();
            game_display = weston->x_display();
        }
    }
    game::options game_options(std::vector<std::string> args = {}) const
    {
        game::options o;
        o.env.push_back("DISPLAY=" + game_display);
        o.args = std::move(args);
        return o;
    }
    x_server screen;
    std::unique_ptr<window_manager> wm;
    std::unique_ptr<compositor> weston;
    std::string problem;
    std::string game_display;
};

bool fills_the_screen(const game_window &w)
{
    return w.fullscreen && w.frame_width == screen_w && w.frame_height == screen_h &&
           w.width == 1280;
}

bool is_the_window(const game_window &w)
{
    return !w.fullscreen && w.frame_width == 1280 && w.frame_height == 960 && w.width == 1280;
}

std::string describe(const game_window &w)
{
    return "window " + std::to_string(w.frame_width) + " x " + std::to_string(w.frame_height) +
           (w.fullscreen ? " (full screen)" : "") + ", picture " + std::to_string(w.width) + " x " +
           std::to_string(w.height) + " at (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
           ")";
}

/* The monitor (x0, y0, width, height) read back: the picture centred on it
 * as scale x scale squares of one colour each, and black around it (but
 * for the corner of the screen where a compositor draws its pointer). By
 * default the whole 1920 x 1080 screen, the picture at (320, 60), scale 2. */
void expect_scaled_and_centred(int x0 = 0, int y0 = 0, int width = screen_w, int height = screen_h,
                               int scale = 2)
{
    const screen_image all = grab_area(x0, y0, width, height);
    ASSERT_EQ(all.width, width);
    const int pw = 640 * scale, ph = 480 * scale;
    const int px = (width - pw) / 2, py = (height - ph) / 2;
    const rgb black{0, 0, 0};
    int not_black = 0, torn = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const bool in_picture = x >= px && x < px + pw && y >= py && y < py + ph;
            const bool pointer_corner = x0 + x < 64 && y0 + y < 64;
            if (!in_picture && !pointer_corner && !(all.at(x, y) == black))
                not_black++;
        }
    for (int y = py; y < py + ph; y += scale)
        for (int x = px; x < px + pw; x += scale) {
            const rgb c = all.at(x, y);
            for (int k = 0; k < scale * scale; k++)
                if (!(all.at(x + k % scale, y + k / scale) == c)) {
                    torn++;
                    break;
                }
        }
    EXPECT_EQ(not_black, 0) << "pixels around the picture that are not black";
    EXPECT_EQ(torn, 0) << scale << " x " << scale
                       << " squares of the picture that are not of one colour";
}

/* Looks for the game's window on the X server `display` in the shape
 * `wanted` and reads the picture through it until `seen` holds: the window
 * manager may place the window again after its size has settled. The
 * window last looked at. */
game_window follow_window(const std::string &display,
                          const std::function<bool(const game_window &)> &wanted,
                          const std::function<bool()> &seen, int timeout_ms = 30000)
{
    game_window w, before;
    wait_until(
        [&] {
            before = w;
            w = find_game_window(display, 2000, wanted);
            /* Read only where the window has stood still for a look. */
            if (!wanted(w) || w.x != before.x || w.y != before.y || w.width != before.width)
                return false;
            view_game_window(w);
            return seen();
        },
        timeout_ms);
    return w;
}

game_window follow_window(const desktop &d, bool (*wanted)(const game_window &),
                          const std::function<bool()> &seen, int timeout_ms = 30000)
{
    return follow_window(d.game_display, wanted, seen, timeout_ms);
}

/* The picture read from the game's window `w` on the X server `display`
 * instead of from the screen, while this object lives. */
struct picture_from_window {
    picture_from_window(const std::string &display, const game_window &w)
    {
        set_picture_source(display, w.picture_id);
        set_picture_view(0, 0, w.width / 640);
    }
    ~picture_from_window()
    {
        set_picture_source("", 0);
        set_picture_view(0, 0, 1);
    }
    picture_from_window(const picture_from_window &) = delete;
    picture_from_window &operator=(const picture_from_window &) = delete;
};

bool title_menu_now()
{
    return wait_for_title_menu(200);
}

/* At the quit prompt: Y, the title again, EXIT, status 0. */
void answer_y_and_exit(game &g)
{
    tap(XK_y);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu after Y";
    ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
    /* The final fade redraws the whole picture at every step: at scale 3,
     * through a nested X server, on a busy machine, that takes a while. */
    ASSERT_TRUE(g.wait_exit(screen_timeout_ms)) << "the game did not end after EXIT";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
}

/* Play, the quit prompt, Y, the title again, EXIT: status 0. */
void play_quit_and_exit(game &g)
{
    ASSERT_TRUE(start_from_title()) << "no game after START";
    ASSERT_TRUE(tap_until(XK_Escape, quit_prompt_up)) << "no quit prompt after Escape";
    answer_y_and_exit(g);
}

/* The game's title menu in full screen, the picture read through it. */
game_window full_screen_title(const desktop &d, const game &g)
{
    const game_window w = follow_window(d, fills_the_screen, title_menu_now);
    if (!fills_the_screen(w))
        save_screenshot("not_full_screen", true);
    EXPECT_TRUE(fills_the_screen(w)) << describe(w) << "; stderr: " << g.stderr_text()
                                     << (const_cast<game &>(g).running() ? "" : "; it ended");
    EXPECT_TRUE(title_menu_now()) << "no title menu; stderr: " << g.stderr_text();
    return w;
}

class Desktops : public ::testing::TestWithParam<desktop_kind>
{
};

std::string desktop_name(const ::testing::TestParamInfo<desktop_kind> &info)
{
    return info.param == desktop_kind::openbox ? "Openbox" : "Weston";
}

} // namespace

TEST_P(Desktops, FullScreenFillsTheScreenAtScale2AndTakesTheKeys)
{
    desktop d(GetParam());
    ASSERT_EQ(d.problem, "");
    game g(d.game_options());
    const game_window w = full_screen_title(d, g);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(w.x, 320);
    EXPECT_EQ(w.y, 60);
    EXPECT_EQ(w.height, 960);
    expect_scaled_and_centred();
    if (GetParam() == desktop_kind::openbox) {
        EXPECT_TRUE(keep_screenshot("desktop_", "fullscreen", grab_area(0, 0, screen_w, screen_h)));
    }
    play_quit_and_exit(g);
}

TEST_P(Desktops, TheWindowIs1280By960AndTakesTheKeys)
{
    desktop d(GetParam());
    ASSERT_EQ(d.problem, "");
    game g(d.game_options({"--window"}));
    const game_window w = find_game_window(d.game_display, 30000, is_the_window);
    ASSERT_TRUE(is_the_window(w)) << describe(w) << "; stderr: " << g.stderr_text();
    std::unique_ptr<picture_from_window> view;
    if (GetParam() == desktop_kind::openbox) {
        /* The window stands whole on the screen; the picture is read there. */
        const game_window placed = follow_window(d, is_the_window, title_menu_now);
        ASSERT_TRUE(title_menu_now()) << "no title menu in the " << describe(placed);
        EXPECT_TRUE(placed.x >= 0 && placed.y >= 0 && placed.x + placed.width <= screen_w &&
                    placed.y + placed.height <= screen_h)
            << "not whole on the screen: " << describe(placed);
    } else {
        /* weston places a new window where it likes, at times partly off
         * the screen: the picture is read from the game's own window on
         * Xwayland, while the keys still come through weston's seat. */
        view = std::make_unique<picture_from_window>(d.game_display, w);
        ASSERT_TRUE(wait_for_title_menu()) << "no title menu in the " << describe(w);
    }
    EXPECT_TRUE(wait_until([&] { return has_keyboard_focus(d.game_display, w); }, 10000))
        << "the window did not get the keyboard";
    play_quit_and_exit(g);
}

INSTANTIATE_TEST_SUITE_P(, Desktops, ::testing::Values(desktop_kind::openbox, desktop_kind::weston),
                         desktop_name);

/* sway, a tiling compositor: full screen at scale 2, centred, black
 * around, and the keys through a whole cycle. Its Xwayland takes only its
 * own user's programs, so the picture is read where full screen puts it on
 * the screen sway draws on. */
TEST(TilingDesktop, FullScreenFillsTheScreenAtScale2AndTakesTheKeys)
{
    x_server screen(screen_w, screen_h);
    screen.make_current();
    const tiling_compositor sway(screen_w, screen_h);
    ASSERT_EQ(sway.problem(), "");
    game::options o;
    o.env.push_back("DISPLAY=" + sway.x_display());
    o.command_prefix = sway.run_as();
    o.binary = sway.program_for_user(QUADFALL_BINARY);
    o.prepare = [&](const std::string &dir) { sway.hand_over(dir); };
    game g(o);
    set_picture_view(320, 60, 2);
    ASSERT_TRUE(wait_for_title_menu())
        << "no title menu at (320, 60), scale 2; stderr: " << g.stderr_text();
    expect_scaled_and_centred();
    play_quit_and_exit(g);
}

/* F11 switches to the window and back, at the title, during play and at
 * the prompt, and the game goes on with the same screen and palette. */
TEST(X11Desktop, F11SwitchesBetweenFullScreenAndTheWindow)
{
    desktop d(desktop_kind::openbox);
    ASSERT_EQ(d.problem, "");
    game g(d.game_options());
    game_window w = full_screen_title(d, g);
    ASSERT_FALSE(HasFailure());

    /* Title, play and the prompt: each survives both ways. */
    const std::function<bool()> screens[] = {
        [] { return wait_for_title_menu(200); },
        [] { return wait_for_play_screen(200); },
        [] { return quit_prompt_up(); },
    };
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(step == 0 ? "title" : step == 1 ? "play" : "quit prompt");
        if (step == 1) {
            ASSERT_TRUE(start_from_title());
        }
        if (step == 2) {
            tap(XK_Escape);
            ASSERT_TRUE(wait_until(quit_prompt_up, 10000));
        }
        tap(XK_F11);
        w = follow_window(d, is_the_window, screens[step], 15000);
        ASSERT_TRUE(is_the_window(w)) << "after F11: " << describe(w);
        EXPECT_TRUE(screens[step]()) << "the screen changed in the " << describe(w);
        if (step == 0) {
            EXPECT_TRUE(keep_screenshot("desktop_", "window", grab_area(0, 0, screen_w, screen_h)));
        }

        tap(XK_F11);
        w = follow_window(d, fills_the_screen, screens[step], 15000);
        ASSERT_TRUE(fills_the_screen(w)) << "after F11 again: " << describe(w);
        EXPECT_TRUE(screens[step]()) << "the screen changed at full screen";
    }
    /* F11 answered nothing: the prompt still waits for Y or N. */
    answer_y_and_exit(g);
}

/* Another window takes the keyboard focus during play, made active or by
 * Alt+Tab: the game waits at its quit prompt; back in the game, N goes
 * on. */
TEST(X11Desktop, LeavingTheGameDuringPlayOpensTheQuitPrompt)
{
    desktop d(desktop_kind::openbox);
    ASSERT_EQ(d.problem, "");
    game g(d.game_options());
    game_window w = full_screen_title(d, g);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_from_title());
    ASSERT_FALSE(quit_prompt_up());

    /* A small window in the corner, beside the picture, made active as a
     * taskbar would. */
    Display *x = x_connection();
    Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 50, 0, 0, 0);
    XStoreName(x, other, "another program");
    XMapRaised(x, other);
    XSync(x, False);
    activate_window(other);
    EXPECT_TRUE(wait_until(quit_prompt_up, 10000)) << "no quit prompt after the focus went";

    /* Back to the game: the prompt is still there, and N closes it. */
    activate_window(w.id);
    sleep_ms(300);
    EXPECT_TRUE(quit_prompt_up());
    tap(XK_n);
    EXPECT_TRUE(wait_until([] { return !quit_prompt_up(); }, 10000)) << "N did not go on";
    EXPECT_TRUE(wait_for_play_screen(5000));

    /* Alt+Tab to the other window: the prompt; Alt+Tab back: N goes on. */
    const auto alt_tab = [] {
        key_down(XK_Alt_L);
        tap(XK_Tab);
        key_up(XK_Alt_L);
    };
    alt_tab();
    EXPECT_TRUE(wait_until(quit_prompt_up, 10000)) << "no quit prompt after Alt+Tab";
    alt_tab();
    sleep_ms(300);
    tap(XK_n);
    EXPECT_TRUE(wait_until([] { return !quit_prompt_up(); }, 10000))
        << "N after Alt+Tab back did not go on";
    EXPECT_TRUE(wait_for_play_screen(5000));
    XDestroyWindow(x, other);
    XSync(x, False);

    tap(XK_Escape);
    ASSERT_TRUE(wait_until(quit_prompt_up, 10000));
    answer_y_and_exit(g);
}

namespace
{

/* A monitor: its place among the others and its size, pixels. */
struct area_of_monitor {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

/* The scale of the game's window on monitor `m`: the largest whose height
 * fits in nine tenths of the monitor's. */
int window_scale_for(const area_of_monitor &m)
{
    return std::max(1, std::min(m.width / 640, m.height * 9 / 10 / 480));
}

/* Monitors side by side, joined as the X server's Xinerama heads: Xephyr
 * with one screen per monitor, in windows on an Xvfb that holds them all,
 * and openbox on Xephyr's display, made current. Super+Shift+Right is
 * openbox's key that moves the active window to the next monitor. */
struct monitor_desk {
    explicit monitor_desk(const std::vector<area_of_monitor> &sizes) : heads(sizes)
    {
        int width = 0, height = 0;
        std::vector<std::string> arguments;
        for (area_of_monitor &h : heads) {
            h.x = width;
            width += h.width;
            height = std::max(height, h.height);
            arguments.insert(arguments.end(), {"-screen", std::to_string(h.width) + "x" +
                                                              std::to_string(h.height) + "x24"});
        }
        arguments.push_back("+xinerama");
        outer = std::make_unique<x_server>(width, height);
        outer->make_current();
        nested = std::make_unique<x_server>("Xephyr", arguments);
        nested->make_current();
        wm = std::make_unique<window_manager>(
            "<?xml version=\"1.0\"?>\n"
            "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><keyboard>"
            "<keybind key=\"W-S-Right\"><action name=\"MoveResizeTo\">"
            "<monitor>next</monitor></action></keybind>"
            "</keyboard></openbox_config>\n");
        desk_w = width;
        desk_h = height;
    }
    game::options game_options(std::vector<std::string> args = {}) const
    {
        game::options o;
        o.env.push_back("DISPLAY=" + nested->display());
        o.args = std::move(args);
        return o;
    }
    std::vector<area_of_monitor> heads;
    int desk_w = 0, desk_h = 0;
    std::unique_ptr<x_server> outer, nested;
    std::unique_ptr<window_manager> wm;
};

/* The desk as its monitors show it, for a screenshot: black where no
 * monitor is (below the shorter of two, where Xephyr leaves the root
 * window's pixels to chance). */
screen_image what_the_monitors_show(const monitor_desk &desk)
{
    screen_image all = grab_area(0, 0, desk.desk_w, desk.desk_h);
    for (int y = 0; y < all.height; y++)
        for (int x = 0; x < all.width; x++) {
            bool shown = false;
            for (const area_of_monitor &m : desk.heads)
                shown = shown || (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height);
            if (!shown)
                all.pixels[static_cast<size_t>(y) * all.width + x] = rgb{0, 0, 0};
        }
    return all;
}

/* The picture's place full screen on monitor `m`, by the rule of the
 * default way of scaling: its largest whole scale where that covers
 * nearly all of it, else filled. */
picture_place place_on(const area_of_monitor &m)
{
    return place_in(m.width, m.height, "auto");
}

/* Full screen on monitor `m`, the picture in its place there. */
bool fills(const game_window &w, const area_of_monitor &m)
{
    const picture_place p = place_on(m);
    return w.found && w.fullscreen && w.frame_x == m.x && w.frame_y == m.y &&
           w.frame_width == m.width && w.frame_height == m.height && w.width == p.width &&
           w.height == p.height && w.x == m.x + p.x && w.y == m.y + p.y;
}

/* A window of the picture at scale s, whole on monitor `m`. */
bool window_whole_on(const game_window &w, const area_of_monitor &m)
{
    return w.found && !w.fullscreen && w.frame_x >= m.x && w.frame_y >= m.y &&
           w.frame_x + w.frame_width <= m.x + m.width &&
           w.frame_y + w.frame_height <= m.y + m.height && w.width == w.frame_width;
}

/* Full screen on the monitor `head` of the desk, the title menu read
 * through it; the picture read back over the monitor. */
game_window full_screen_on(const monitor_desk &desk, const game &g, int head)
{
    const area_of_monitor m = desk.heads[head];
    const game_window w = follow_window(
        desk.nested->display(), [&](const game_window &x) { return fills(x, m); }, title_menu_now);
    EXPECT_TRUE(fills(w, m)) << "monitor " << head << ": " << describe(w) << " at (" << w.frame_x
                             << ", " << w.frame_y << "); stderr: " << g.stderr_text();
    EXPECT_TRUE(title_menu_now()) << "no title menu on monitor " << head;
    const picture_place p = place_on(m);
    if (fills(w, m) && p.scale) {
        expect_scaled_and_centred(m.x, m.y, m.width, m.height, p.scale);
    } else if (fills(w, m)) {
        const known_picture title = menu_as_shown(title_menu_picture(0));
        std::string why;
        EXPECT_TRUE(wait_until(
            [&] { return (why = placed_mismatch(m.x, m.y, m.width, m.height, p, title)).empty(); },
            10000))
            << "monitor " << head << ": " << why;
    }
    return w;
}

struct desk_case {
    const char *name;
    const char *screenshot; /* the name of its screenshots */
    std::vector<area_of_monitor> heads;
};

area_of_monitor monitor_of_size(int width, int height)
{
    area_of_monitor m;
    m.width = width;
    m.height = height;
    return m;
}

const desk_case desks[] = {
    {"Two1920By1080", "two_1920x1080", {monitor_of_size(1920, 1080), monitor_of_size(1920, 1080)}},
    {"2560By1440Beside1920By1080",
     "2560x1440_beside_1920x1080",
     {monitor_of_size(2560, 1440), monitor_of_size(1920, 1080)}},
    /* A monitor where the picture takes its whole scale, beside a
     * laptop's screen, which it fills. */
    {"1920By1080Beside1366By768",
     "1920x1080_beside_1366x768",
     {monitor_of_size(1920, 1080), monitor_of_size(1366, 768)}},
};

/* The desk by its name in what the tests print. */
void PrintTo(const desk_case &c, std::ostream *out)
{
    *out << c.name;
}

class Monitors : public ::testing::TestWithParam<desk_case>
{
};

} // namespace

/* Full screen lands on the monitor with the pointer, left or right, at
 * that monitor's largest whole scale, centred on it. */
TEST_P(Monitors, FullScreenFillsTheMonitorWithThePointer)
{
    monitor_desk desk(GetParam().heads);
    ASSERT_EQ(desk.wm->problem(), "");
    for (int head = 0; head < 2; head++) {
        SCOPED_TRACE("pointer on monitor " + std::to_string(head));
        const area_of_monitor &m = desk.heads[head];
        move_pointer(m.x + m.width / 2, m.y + m.height / 2);
        game g(desk.game_options());
        full_screen_on(desk, g, head);
        ASSERT_FALSE(HasFailure());
        if (head == 1) {
            EXPECT_TRUE(keep_screenshot("desktop_",
                                        std::string("monitors_") + GetParam().screenshot,
                                        what_the_monitors_show(desk)));
        }
        ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
        ASSERT_TRUE(g.wait_exit(screen_timeout_ms));
        EXPECT_EQ(g.stderr_text(), "");
    }
}

/* --window opens whole on the monitor with the pointer, sized from it;
 * the player moves it; F11 to full screen fills that monitor, and F11 back
 * returns the window where the player had it. */
TEST_P(Monitors, TheWindowStandsOnOneMonitorAndComesBackWhereThePlayerHadIt)
{
    monitor_desk desk(GetParam().heads);
    ASSERT_EQ(desk.wm->problem(), "");
    const area_of_monitor right = desk.heads[1];
    move_pointer(right.x + 100, right.y + 100);
    game g(desk.game_options({"--window"}));
    const int s = window_scale_for(right);
    const auto centred_on_right = [&](const game_window &w) {
        return window_whole_on(w, right) && w.width == 640 * s &&
               w.frame_x == right.x + (right.width - 640 * s) / 2 &&
               w.frame_y == right.y + (right.height - 480 * s) / 2;
    };
    game_window w = follow_window(desk.nested->display(), centred_on_right, title_menu_now);
    ASSERT_TRUE(centred_on_right(w)) << describe(w) << " at (" << w.frame_x << ", " << w.frame_y
                                     << "); stderr: " << g.stderr_text();
    ASSERT_TRUE(title_menu_now());

    /* The player puts it elsewhere on the right-hand monitor. */
    const int to_x = right.x + 30, to_y = right.y + 40;
    move_window(w.id, to_x, to_y, w.frame_width, w.frame_height);
    const auto where_the_player_put_it = [&](const game_window &x) {
        return !x.fullscreen && x.frame_x == to_x && x.frame_y == to_y && x.width == 640 * s;
    };
    w = follow_window(desk.nested->display(), where_the_player_put_it, title_menu_now);
    ASSERT_TRUE(where_the_player_put_it(w))
        << describe(w) << " at (" << w.frame_x << ", " << w.frame_y << ")";
    EXPECT_TRUE(keep_screenshot("desktop_", std::string("monitors_window_") + GetParam().screenshot,
                                what_the_monitors_show(desk)));

    tap(XK_F11);
    full_screen_on(desk, g, 1);
    ASSERT_FALSE(HasFailure());
    tap(XK_F11);
    w = follow_window(desk.nested->display(), where_the_player_put_it, title_menu_now);
    EXPECT_TRUE(where_the_player_put_it(w))
        << "after F11 twice: " << describe(w) << " at (" << w.frame_x << ", " << w.frame_y << ")";
    EXPECT_TRUE(title_menu_now());
    play_quit_and_exit(g);
}

/* The window manager's key moves the full-screen game to the other
 * monitor and back: the picture is laid out again for each. */
TEST_P(Monitors, MovingTheFullScreenGameToTheOtherMonitorLaysThePictureOutForIt)
{
    monitor_desk desk(GetParam().heads);
    ASSERT_EQ(desk.wm->problem(), "");
    move_pointer(100, 100);
    game g(desk.game_options());
    full_screen_on(desk, g, 0);
    ASSERT_FALSE(HasFailure());
    const auto next_monitor = [] {
        key_down(XK_Super_L);
        key_down(XK_Shift_L);
        tap(XK_Right);
        key_up(XK_Shift_L);
        key_up(XK_Super_L);
    };
    next_monitor();
    full_screen_on(desk, g, 1);
    ASSERT_FALSE(HasFailure());
    next_monitor();
    full_screen_on(desk, g, 0);
    ASSERT_FALSE(HasFailure());
    play_quit_and_exit(g);
}

INSTANTIATE_TEST_SUITE_P(, Monitors, ::testing::ValuesIn(desks),
                         [](const ::testing::TestParamInfo<desk_case> &test) {
                             return std::string(test.param.name);
                         });

/* --scale 3 is refused on the 1920 x 1080 monitor with the pointer, and
 * taken on the 2560 x 1440 one beside it, though the two together would
 * hold it. */
TEST(MonitorsOfTwoSizes, AScaleIsCheckedAgainstTheMonitorWithThePointer)
{
    monitor_desk desk(desks[1].heads);
    ASSERT_EQ(desk.wm->problem(), "");
    const area_of_monitor &large = desk.heads[0], &small = desk.heads[1];
    move_pointer(small.x + 100, small.y + 100);
    {
        game g(desk.game_options({"--scale", "3"}));
        ASSERT_TRUE(g.wait_exit(20000)) << "not refused";
        EXPECT_EQ(WEXITSTATUS(g.exit_status()), 2);
        EXPECT_EQ(g.stderr_text(), "quadfall: --scale 3 does not fit this 1920 x 1080 screen; "
                                   "the largest that does is 2\n");
    }
    move_pointer(large.x + 100, large.y + 100);
    game g(desk.game_options({"--scale", "3"}));
    full_screen_on(desk, g, 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
    ASSERT_TRUE(g.wait_exit(screen_timeout_ms));
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
}

/* F11 held for two seconds, with the keyboard's auto-repeat, at the title
 * and during play: one switch each time. */
TEST(X11Desktop, HoldingF11SwitchesOnce)
{
    desktop d(desktop_kind::openbox);
    ASSERT_EQ(d.problem, "");
    game g(d.game_options());
    full_screen_title(d, g);
    ASSERT_FALSE(HasFailure());
    const auto hold_f11 = [&](bool full_before) {
        std::string states;
        key_down(XK_F11);
        for (int i = 0; i < 20; i++) {
            sleep_ms(100);
            const game_window w = find_game_window(d.game_display, 500);
            states += w.fullscreen ? '1' : '0';
        }
        key_up(XK_F11);
        sleep_ms(500);
        states += find_game_window(d.game_display, 500).fullscreen ? '1' : '0';
        /* One switch: the state before, then the other one, to the end. */
        int switches = 0;
        char last = full_before ? '1' : '0';
        for (char c : states) {
            switches += c != last;
            last = c;
        }
        EXPECT_EQ(switches, 1) << "full screen sampled every 0.1 s: " << states;
    };

    SCOPED_TRACE("title");
    hold_f11(true);
    game_window w = follow_window(d, is_the_window, title_menu_now, 15000);
    EXPECT_TRUE(is_the_window(w)) << describe(w);

    ASSERT_TRUE(start_from_title());
    SCOPED_TRACE("play");
    hold_f11(false);
    w = follow_window(
        d, fills_the_screen, [] { return wait_for_play_screen(200); }, 15000);
    EXPECT_TRUE(fills_the_screen(w)) << describe(w);
    tap(XK_Escape);
    ASSERT_TRUE(wait_until(quit_prompt_up, 10000));
    answer_y_and_exit(g);
}

/* The player resizes the window through the window manager: at each size
 * the picture takes the largest whole scale that fits, centred, in the
 * whole way of scaling (the default fills some of these sizes:
 * test_fill_screens.cpp). */
TEST(X11Desktop, ResizingTheWindowTakesTheLargestWholeScale)
{
    desktop d(desktop_kind::openbox);
    ASSERT_EQ(d.problem, "");
    game g(d.game_options({"--window", "--scaling", "whole"}));
    game_window w = follow_window(d, is_the_window, title_menu_now);
    ASSERT_TRUE(is_the_window(w)) << describe(w) << "; stderr: " << g.stderr_text();
    const struct {
        int width, height, scale;
    } sizes[] = {
        {1280, 960, 2}, {1279, 960, 1}, {1280, 959, 1}, {1500, 1000, 2},
        {641, 481, 1},  {640, 480, 1},  {1001, 700, 1}, {1900, 1000, 2},
    };
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        move_window(w.id, 0, 40, size.width, size.height);
        const auto laid_out = [&](const game_window &x) {
            return x.frame_width == size.width && x.frame_height == size.height &&
                   x.width == 640 * size.scale && x.height == 480 * size.scale &&
                   x.x - x.frame_x == (size.width - 640 * size.scale) / 2 &&
                   x.y - x.frame_y == (size.height - 480 * size.scale) / 2;
        };
        w = follow_window(d.game_display, laid_out, title_menu_now, 15000);
        EXPECT_TRUE(laid_out(w)) << describe(w);
        EXPECT_TRUE(title_menu_now()) << "no title menu read through the window";
    }
    ASSERT_TRUE(exit_from_title());
    ASSERT_TRUE(g.wait_exit(screen_timeout_ms));
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
}

/* X servers whose shared memory the game cannot use: one without the
 * extension, and one that refuses the game's segments (the game in an IPC
 * namespace of its own, where the server cannot reach them). The picture
 * is right at scale 2, the game takes a whole cycle to EXIT, and says
 * nothing. */
TEST(X11Desktop, WithoutSharedMemoryThePictureIsRightAndTheGameGoesOn)
{
    const struct {
        const char *what;
        std::vector<std::string> server_arguments;
        std::vector<std::string> command_prefix;
    } servers[] = {
        {"a server without MIT-SHM", {"-extension", "MIT-SHM"}, {}},
        {"a server that refuses the game's segments",
         {},
         geteuid() == 0
             ? std::vector<std::string>{"unshare", "--ipc"}
             : std::vector<std::string>{"unshare", "--user", "--map-root-user", "--ipc"}},
    };
    for (const auto &server : servers) {
        SCOPED_TRACE(server.what);
        x_server screen(screen_w, screen_h, server.server_arguments);
        screen.make_current();
        game::options o;
        o.command_prefix = server.command_prefix;
        game g(o);
        set_picture_view(320, 60, 2);
        ASSERT_TRUE(wait_for_title_menu()) << "stderr: " << g.stderr_text();
        expect_scaled_and_centred();
        play_quit_and_exit(g);
        EXPECT_EQ(g.stderr_text(), "");
        set_picture_view(0, 0, 1);
    }
}

/* An X server that takes no more connections once the game has its first:
 * the game says so on one line and shows its picture in the library's own
 * window, 640 x 480 at the screen's corner, and takes the keys to EXIT. */
TEST(X11Desktop, WithoutASecondConnectionTheGameShowsTheLibrarysWindow)
{
    x_server screen(640, 480);
    screen.make_current();
    x_connection();
    /* Every connection the server takes, but one, for the game. */
    std::vector<Display *> taken;
    for (Display *c; taken.size() < 1024 && (c = XOpenDisplay(screen.display().c_str()));)
        taken.push_back(c);
    ASSERT_FALSE(taken.empty());
    ASSERT_LT(taken.size(), 1024u) << "the server took every connection offered";
    XCloseDisplay(taken.back());
    taken.pop_back();

    game g;
    EXPECT_TRUE(wait_for_title_menu()) << "stderr: " << g.stderr_text();
    EXPECT_TRUE(exit_from_title());
    EXPECT_TRUE(g.wait_exit(20000));
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
    EXPECT_EQ(g.stderr_text(),
              "quadfall: the X server took no second connection from the game; it shows its "
              "picture in the library's own window, 640 x 480\n");
    for (Display *c : taken)
        XCloseDisplay(c);
}
