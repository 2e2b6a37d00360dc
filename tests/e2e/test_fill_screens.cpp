// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The picture made the size of the screens players have, each an X server
 * of its own with the window manager openbox: where the largest whole
 * scale leaves much of the screen black, the default (auto) fills the
 * largest 4:3 rectangle, sharp; where it covers nearly all, the picture is
 * exactly the whole-scale one; --scaling whole and fill force either. The
 * filled picture is read back and held against the picture it shows
 * (fill_checks.h): in its place, 4:3, black around, every pixel its size
 * within a screen pixel, edges blended over one screen pixel at most. F11
 * to the window and back during play, a window resized by the player, the
 * settings file's way against the command line's, and servers without
 * shared memory or without RENDER.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/keysym.h>

#include <fstream>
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

/* An X server of width x height made current, with openbox on it. */
struct desk {
    desk(int w, int h, const std::vector<std::string> &server_arguments = {})
        : width(w), height(h), screen(w, h, server_arguments)
    {
        screen.make_current();
        wm = std::make_unique<window_manager>();
    }
    int width, height;
    x_server screen;
    std::unique_ptr<window_manager> wm;
};

std::string describe(const game_window &w)
{
    return "window " + std::to_string(w.frame_width) + " x " + std::to_string(w.frame_height) +
           (w.fullscreen ? " (full screen)" : "") + ", picture " + std::to_string(w.width) + " x " +
           std::to_string(w.height) + " at (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
           ")";
}

/* The game's window on the current X server is laid out as `p` (in the
 * coordinates of its top-level window), that window `width` x `height`. */
bool laid_out(const game_window &w, int width, int height, const picture_place &p)
{
    return w.found && w.frame_width == width && w.frame_height == height &&
           w.x - w.frame_x == p.x && w.y - w.frame_y == p.y && w.width == p.width &&
           w.height == p.height;
}

/* Looks for the game's window on the X server `display` until `wanted`
 * holds for it and, read through it, `seen` holds; the last look. */
game_window follow(const std::string &display,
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

bool title_now()
{
    return wait_for_title_menu(200);
}

/* The screen (x0, y0, width, height) shows `picture` as `p` says, in time:
 * the last fade steps may still be on their way. */
::testing::AssertionResult shows_placed(int x0, int y0, int width, int height,
                                        const picture_place &p, const known_picture &picture)
{
    std::string why;
    if (wait_until(
            [&] { return (why = placed_mismatch(x0, y0, width, height, p, picture)).empty(); },
            10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

/* EXIT from the title menu: status 0, nothing said. */
void exit_quietly(game &g)
{
    ASSERT_TRUE(exit_from_title()) << "EXIT not taken";
    ASSERT_TRUE(g.wait_exit(screen_timeout_ms)) << "the game did not end after EXIT";
    ASSERT_TRUE(WIFEXITED(g.exit_status())) << "status " << g.exit_status();
    EXPECT_EQ(WEXITSTATUS(g.exit_status()), 0);
    EXPECT_EQ(g.stderr_text(), "");
}

struct screen_case {
    const char *name;
    int width, height;
    bool auto_fills;
    const char *screenshot; /* the README's picture of fill, or none */
};

void PrintTo(const screen_case &c, std::ostream *out)
{
    *out << c.name;
}

/* The screens of the issue: the laptop, the handheld, the wide one and a
 * tall monitor leave a third or more black at the whole scale; 1920 x
 * 1080 leaves a tenth. */
const screen_case screens[] = {
    {"Laptop1366By768", 1366, 768, true, "fill_1366x768"},
    {"Handheld1280By800", 1280, 800, true, "fill_1280x800"},
    {"Wide1600By900", 1600, 900, true, nullptr},
    {"Tall1080By1920", 1080, 1920, true, nullptr},
    {"FullHd1920By1080", 1920, 1080, false, nullptr},
};

class FillScreens : public ::testing::TestWithParam<screen_case>
{
};

} // namespace

/* The default, whole and fill, each full screen at the title menu: in
 * its place by its rule, the menu read back as it should be, and read
 * against its geometry on the screen; auto is, pixel for pixel, whole or
 * fill as its rule says. */
TEST_P(FillScreens, EachWayShowsThePictureByItsRule)
{
    const screen_case &c = GetParam();
    desk d(c.width, c.height);
    ASSERT_EQ(d.wm->problem(), "");
    const known_picture title = menu_as_shown(title_menu_picture(0));
    EXPECT_EQ(place_in(c.width, c.height, "auto").scale == 0, c.auto_fills);

    const std::string ways[] = {"auto", "whole", "fill"};
    std::vector<screen_image> shown;
    for (const std::string &way : ways) {
        SCOPED_TRACE(way);
        game::options o;
        if (way != "auto")
            o.args = {"--scaling", way};
        game g(o);
        const picture_place p = place_in(c.width, c.height, way);
        const auto in_place = [&](const game_window &w) {
            return w.fullscreen && laid_out(w, c.width, c.height, p);
        };
        const game_window w = follow(d.screen.display(), in_place, title_now);
        ASSERT_TRUE(in_place(w)) << describe(w) << "; stderr: " << g.stderr_text();
        ASSERT_TRUE(title_now()) << "no title menu read through the " << describe(w);
        EXPECT_TRUE(screen_shows(title_menu_picture(0)));
        EXPECT_TRUE(shows_placed(0, 0, c.width, c.height, p, title));
        shown.push_back(grab_area(0, 0, c.width, c.height));
        if (c.screenshot && way == "fill") {
            EXPECT_TRUE(keep_screenshot("desktop_", c.screenshot, shown.back()));
        }
        exit_quietly(g);
    }
    ASSERT_EQ(shown.size(), 3u);
    const screen_image &same_as = c.auto_fills ? shown[2] : shown[1];
    EXPECT_TRUE(shown[0].pixels == same_as.pixels)
        << "auto is not the " << (c.auto_fills ? "fill" : "whole scale") << " pixel for pixel";
}

INSTANTIATE_TEST_SUITE_P(, FillScreens, ::testing::ValuesIn(screens),
                         [](const ::testing::TestParamInfo<screen_case> &test) {
                             return std::string(test.param.name);
                         });

/* F11 during play on the laptop's screen: the window, at scale 1, shows
 * the game at its quit prompt exactly; F11 again fills the screen with
 * that picture, the playfield and the prompt sharp; the game goes on to
 * Y and EXIT. */
TEST(FillScreensF11, ToTheWindowAndBackDuringPlayTheFillComesBackSharp)
{
    desk d(1366, 768);
    ASSERT_EQ(d.wm->problem(), "");
    game g;
    const picture_place fill = place_in(1366, 768, "auto");
    const auto filled = [&](const game_window &w) {
        return w.fullscreen && laid_out(w, 1366, 768, fill);
    };
    game_window w = follow(d.screen.display(), filled, title_now);
    ASSERT_TRUE(filled(w)) << describe(w) << "; stderr: " << g.stderr_text();
    ASSERT_TRUE(start_from_title()) << "no game after START, read through the fill";

    tap(XK_F11);
    const auto the_window = [](const game_window &x) {
        return !x.fullscreen && x.frame_width == 640 && x.frame_height == 480 && x.width == 640;
    };
    w = follow(
        d.screen.display(), the_window, [] { return wait_for_play_screen(200); }, 15000);
    ASSERT_TRUE(the_window(w)) << "after F11: " << describe(w);
    ASSERT_TRUE(open_quit_prompt()) << "no quit prompt in the window";
    known_picture prompt;
    prompt.image = grab_screen();

    tap(XK_F11);
    w = follow(d.screen.display(), filled, quit_prompt_up, 15000);
    ASSERT_TRUE(filled(w)) << "after F11 again: " << describe(w);
    EXPECT_TRUE(quit_prompt_up()) << "no quit prompt read through the fill";
    EXPECT_TRUE(shows_placed(0, 0, 1366, 768, fill, prompt));
    ASSERT_TRUE(tap_until(XK_y, [] { return !quit_prompt_up(); }));
    ASSERT_TRUE(wait_for_title_menu());
    exit_quietly(g);
}

/* --scaling fill in a window the player resizes through openbox: at each
 * size the largest 4:3 rectangle, centred, sharp; at the size of a whole
 * scale, that scale pixel for pixel. */
TEST(FillScreensWindow, AResizedWindowIsFilledAtEachSize)
{
    desk d(1920, 1080);
    ASSERT_EQ(d.wm->problem(), "");
    game::options o;
    o.args = {"--window", "--scaling", "fill"};
    game g(o);
    const auto placed = [](const game_window &w) { return w.found && !w.fullscreen; };
    game_window w = follow(d.screen.display(), placed, title_now);
    ASSERT_TRUE(placed(w)) << describe(w) << "; stderr: " << g.stderr_text();
    const known_picture title = menu_as_shown(title_menu_picture(0));
    const struct {
        int width, height;
    } sizes[] = {{1000, 700}, {1280, 960}, {800, 600}, {700, 900}, {1279, 960}, {1500, 1000}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        move_window(w.id, 0, 40, size.width, size.height);
        const picture_place p = place_in(size.width, size.height, "fill");
        const auto resized = [&](const game_window &x) {
            return laid_out(x, size.width, size.height, p);
        };
        w = follow(d.screen.display(), resized, title_now, 15000);
        ASSERT_TRUE(resized(w)) << describe(w);
        EXPECT_TRUE(screen_shows(title_menu_picture(0)));
        EXPECT_TRUE(shows_placed(w.frame_x, w.frame_y, size.width, size.height, p, title));
    }
    exit_quietly(g);
}

/* The settings file's [display] scaling = fill fills a 1920 x 1080
 * screen, where auto keeps the whole scale; --scaling whole and --scale 1
 * on the command line come before it. */
TEST(FillScreensSettings, TheSettingsFileNamesTheWayAndTheCommandLineComesFirst)
{
    desk d(1920, 1080);
    ASSERT_EQ(d.wm->problem(), "");
    picture_place scale_1;
    scale_1.x = 640;
    scale_1.y = 300;
    scale_1.width = 640;
    scale_1.height = 480;
    const struct {
        const char *what;
        std::vector<std::string> args;
        picture_place place;
    } cases[] = {
        {"the file alone", {}, place_in(1920, 1080, "fill")},
        {"--scaling whole", {"--scaling", "whole"}, place_in(1920, 1080, "whole")},
        {"--scale 1", {"--scale", "1"}, scale_1},
    };
    const known_picture title = menu_as_shown(title_menu_picture(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game::options o;
        o.prepare = [](const std::string &dir) {
            std::ofstream(dir + "/quadfall.cfg") << "[display]\nscaling = fill\n";
        };
        o.args = {"--config", "quadfall.cfg"};
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        game g(o);
        const auto in_place = [&](const game_window &w) {
            return w.fullscreen && laid_out(w, 1920, 1080, c.place);
        };
        const game_window w = follow(d.screen.display(), in_place, title_now);
        ASSERT_TRUE(in_place(w)) << describe(w) << "; stderr: " << g.stderr_text();
        EXPECT_TRUE(shows_placed(0, 0, 1920, 1080, c.place, title));
        exit_quietly(g);
    }
}

/* Servers that lack what the filled picture usually goes through, without
 * a window manager (the game's window covers the screen): without shared
 * memory it goes plainly; without RENDER the game fills it itself. Each
 * as sharp. */
TEST(FillScreensOnOtherServers, TheFilledPictureIsRight)
{
    const struct {
        const char *what;
        std::vector<std::string> server_arguments;
    } servers[] = {
        {"a server without MIT-SHM", {"-extension", "MIT-SHM"}},
        {"a server without RENDER", {"-extension", "RENDER"}},
    };
    for (const auto &server : servers) {
        SCOPED_TRACE(server.what);
        x_server screen(1280, 800, server.server_arguments);
        screen.make_current();
        game g;
        const picture_place p = place_in(1280, 800, "auto");
        const auto in_place = [&](const game_window &w) { return laid_out(w, 1280, 800, p); };
        const game_window w = follow(screen.display(), in_place, title_now);
        ASSERT_TRUE(in_place(w)) << describe(w) << "; stderr: " << g.stderr_text();
        EXPECT_TRUE(screen_shows(title_menu_picture(0)));
        EXPECT_TRUE(shows_placed(0, 0, 1280, 800, p, menu_as_shown(title_menu_picture(0))));
        exit_quietly(g);
        set_picture_view(0, 0, 1);
    }
}
