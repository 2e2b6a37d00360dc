/*
 * The game on the desktops players have, each run for real on a 1920 x 1080
 * screen: an X server with the window manager openbox, and the compositors
 * weston and sway with Xwayland inside an X server (keys sent to that
 * server reach the game through the compositor's own seat; the picture is
 * read back from it).
 * Full screen fills the screen at scale 2, centred, black around; --window
 * is a 1280 x 960 window; both take the keys through a whole cycle.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <memory>
#include <string>

#include "cycle.h"
#include "desktops.h"
#include "harness.h"
#include "screen_checks.h"
#include "x_server.h"

using namespace e2e;

namespace {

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
           (w.fullscreen ? " (full screen)" : "") + ", picture " + std::to_string(w.width) +
           " x " + std::to_string(w.height) + " at (" + std::to_string(w.x) + ", " +
           std::to_string(w.y) + ")";
}

/* The whole screen read back: the picture at (320, 60) as 2 x 2 squares of
 * one colour each, and black around it (but for the corner where a
 * compositor draws its pointer). */
void expect_scaled_and_centred()
{
    const screen_image all = grab_area(0, 0, screen_w, screen_h);
    ASSERT_EQ(all.width, screen_w);
    const rgb black{0, 0, 0};
    int not_black = 0, torn = 0;
    for (int y = 0; y < screen_h; y++)
        for (int x = 0; x < screen_w; x++) {
            const bool in_picture = x >= 320 && x < 1600 && y >= 60 && y < 1020;
            const bool pointer_corner = x < 64 && y < 64;
            if (!in_picture && !pointer_corner && !(all.at(x, y) == black))
                not_black++;
        }
    for (int y = 60; y < 1020; y += 2)
        for (int x = 320; x < 1600; x += 2) {
            const rgb c = all.at(x, y);
            if (!(all.at(x + 1, y) == c && all.at(x, y + 1) == c && all.at(x + 1, y + 1) == c))
                torn++;
        }
    EXPECT_EQ(not_black, 0) << "pixels around the picture that are not black";
    EXPECT_EQ(torn, 0) << "2 x 2 squares of the picture that are not of one colour";
}

/* Looks for the game's window in the shape `wanted` and reads the picture
 * through it until `seen` holds: the window manager may place the window
 * again after its size has settled. The window last looked at. */
game_window follow_window(const desktop &d, bool (*wanted)(const game_window &),
                          const std::function<bool()> &seen, int timeout_ms = 30000)
{
    game_window w, before;
    wait_until(
        [&] {
            before = w;
            w = find_game_window(d.game_display, 2000, wanted);
            /* Read only where the window has stood still for a look. */
            if (!wanted(w) || w.x != before.x || w.y != before.y || w.width != before.width)
                return false;
            view_game_window(w);
            return seen();
        },
        timeout_ms);
    return w;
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
    ASSERT_TRUE(g.wait_exit(20000)) << "the game did not end after EXIT";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
}

/* Play, the quit prompt, Y, the title again, EXIT: status 0. */
void play_quit_and_exit(game &g)
{
    ASSERT_TRUE(start_from_title()) << "no game after START";
    tap(XK_Escape);
    ASSERT_TRUE(wait_until(quit_prompt_up, 10000)) << "no quit prompt after Escape";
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

class Desktops : public ::testing::TestWithParam<desktop_kind> {};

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

INSTANTIATE_TEST_SUITE_P(, Desktops,
                         ::testing::Values(desktop_kind::openbox, desktop_kind::weston),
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
